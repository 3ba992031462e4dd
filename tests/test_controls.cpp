// The controls as the window code reaches them: every operation of CEdit and CComboBox
// is a message to the control, which a class derived from them sees first and may
// answer its own way; the control's default procedure answers the rest. And the dialog
// manager presses a focused push button on Enter through its messages.

#include "platform/window/combo_box.h"
#include "platform/window/data_exchange.h"
#include "platform/window/dialog.h"
#include "platform/window/edit.h"
#include "platform/window/window_record.h"
#include "tests/support/terminal_window.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Builds one dialog from a template held in memory and drives its controls through the C++ objects
// bound to them. A recording class stands behind one edit and the list, so a test can compare the
// messages an operation sends with those it should send, and then its answer. The operation tables
// run in order on one live control, so an expected answer rests on the entries above it. Another
// edit class answers EM_REPLACESEL itself, and the dialog's own handlers collect button ids for
// the Enter test. Nothing is recorded until the data exchange has bound the objects.
constexpr int kSpyEdit = 10;
constexpr int kShoutingEdit = 11;
constexpr int kSpyList = 12;
constexpr int kOther = 13;
constexpr int kBox = 14;

const DialogTemplate& ControlsTemplate()
{
    using K = ControlKind;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    static const DialogTemplate dialog {
        "Controls",
        200,
        120,
        8,
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
        {
            {K::Edit, kSpyEdit, nullptr, 7, 7, 120, 40, kChild | WS_BORDER | WS_VSCROLL | ES_MULTILINE},
            {K::Edit, kShoutingEdit, nullptr, 7, 50, 120, 14, kChild | WS_BORDER},
            {K::ComboBox, kSpyList, nullptr, 7, 70, 120, 60, kChild | CBS_DROPDOWNLIST},
            {K::PushButton, IDOK, "OK", 140, 7, 50, 14, kChild | BS_DEFPUSHBUTTON},
            {K::PushButton, kOther, "Other", 140, 25, 50, 14, kChild | BS_PUSHBUTTON},
            {K::CheckBox, kBox, "Box", 140, 43, 50, 10, kChild | BS_AUTOCHECKBOX},
        },
        {},
    };
    return dialog;
}

// Records every message that reaches the control's object, then lets it go on.
template <class Base>
class CSpy : public Base {
public:
    // In order of arrival, and it only grows until someone clears it; Play does so before an
    // operation runs.
    std::vector<UINT> seen;

    // The message is noted before the base class handles it, so whatever the handling sends to
    // this same control is listed after the message that caused it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(message);
        return Base::WindowProc(message, wParam, lParam);
    }
};

// Puts text in upper case, whoever replaces its selection.
class CShoutingEdit : public CEdit {
protected:
    // Takes lParam as text that ends at a NUL and works on a copy, because the caller's text may
    // be a literal that must not be written to.
    LRESULT OnReplaceSel(WPARAM wParam, LPARAM lParam)
    {
        std::string text = reinterpret_cast<const char*>(lParam);
        // toupper is defined for unsigned char values and EOF, so a byte above 127, negative where
        // char is signed, has to be cast first.
        for (char& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Goes to the default procedure, not through ReplaceSel: that would send EM_REPLACESEL to
        // this object again and never end. The local text may be passed because the call returns
        // only when it is done with it.
        return DefWindowProc(EM_REPLACESEL, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }

    DECLARE_MESSAGE_MAP()
};

// EM_REPLACESEL is the one message taken here; what the map does not name goes on to CEdit.
BEGIN_MESSAGE_MAP(CShoutingEdit, CEdit)
    ON_MESSAGE(EM_REPLACESEL, &CShoutingEdit::OnReplaceSel)
END_MESSAGE_MAP()

class CControlsDlg : public CDialog {
public:
    CControlsDlg() : CDialog(ControlsTemplate()) {}

    CSpy<CEdit> m_edSpy;
    CShoutingEdit m_edShouting;
    CSpy<CComboBox> m_cbSpy;
    std::vector<int> clicked;  // the ids of the buttons pressed

protected:
    // Binds the three objects to the controls by id. From then on the messages to those controls
    // pass through the objects, which is what the spies and the map of CShoutingEdit depend on.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, kSpyEdit, m_edSpy);
        DDX_Control(pDX, kShoutingEdit, m_edShouting);
        DDX_Control(pDX, kSpyList, m_cbSpy);
    }
    // Does not call CDialog::OnOK, which would end the dialog; the Enter test needs it open for
    // four rounds.
    void OnOK() override { clicked.push_back(IDOK); }
    void OnOther() { clicked.push_back(kOther); }

    DECLARE_MESSAGE_MAP()
};

// OnOther needs an entry here to be called, while OnOK is reached as an override of the virtual
// function in CDialog.
BEGIN_MESSAGE_MAP(CControlsDlg, CDialog)
    ON_BN_CLICKED(kOther, &CControlsDlg::OnOther)
END_MESSAGE_MAP()

// One operation on a control: the messages it sends, and what it answers (its return
// value or what it filled in, as text; empty for an operation that answers nothing).
template <class Control>
struct Operation {
    const char* name;
    // An operation that answers nothing returns "", which converts to the same std::string as a
    // real answer.
    std::function<std::string(Control&)> run;
    std::vector<UINT> messages;
    std::string answer;
};

// The operations in turn on one control, each on what the ones before left.
template <class Control>
void Play(CSpy<Control>& control, const std::vector<Operation<Control>>& operations)
{
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Drops what came in before, such as messages from the dialog's creation, so that the
        // record holds this operation alone.
        control.seen.clear();
        const std::string answer = operation.run(control);
        // Wants the same messages in the same order and number, so one sent twice fails as surely
        // as one missing.
        EXPECT_THAT(control.seen, ::testing::ElementsAreArray(operation.messages));
        EXPECT_EQ(answer, operation.answer);
    }
}

TEST(Controls, EveryOperationOfAnEditIsAMessageThatADerivedClassSees)
{
    CControlsDlg dialog;
    WithWindow(dialog, [&] {
        using Op = Operation<CEdit>;
        // Shared by the three GetLine entries and not cleared between them. GetLine returns a
        // length and adds no NUL, so the text is built from that length: after "one 2", reading
        // three bytes of "three" gives "thr", whatever stays behind it.
        char line[32] = {};
        // Takes int, UINT or bool alike. GetPageLines depends on the font and the size, so its
        // entry compares it with the model's value, and a true comparison reads as "1".
        const auto count = [](auto value) { return std::to_string(value); };
        Play<CEdit>(
            dialog.m_edSpy,
            {
                Op {"SetWindowText",
                    [](CEdit& e) {
                        // 7 characters, 2 for CR LF and 5 more make the length of 14 expected
                        // next.
                        e.SetWindowText("one two\r\nthree");
                        return "";
                    },
                    {WM_SETTEXT},
                    ""},
                Op {"GetWindowTextLength",
                    [&](CEdit& e) { return count(e.GetWindowTextLength()); },
                    {WM_GETTEXTLENGTH},
                    "14"},
                Op {"GetWindowText",
                    [](CEdit& e) { return e.GetWindowText(); },
                    {WM_GETTEXTLENGTH, WM_GETTEXT},
                    "one two\r\nthree"},
                Op {"SetSel",
                    [](CEdit& e) {
                        // Selects "two". Without the third argument the caret is also scrolled
                        // into view, hence the second message.
                        e.SetSel(4, 7);
                        return "";
                    },
                    {EM_SETSEL, EM_SCROLLCARET},
                    ""},
                Op {"SetSel, no scroll",
                    [](CEdit& e) {
                        // The same range backwards, with the caret at its start; TRUE leaves out
                        // the scrolling. GetSel still answers "4-7", the smaller position first.
                        e.SetSel(7, 4, TRUE);
                        return "";
                    },
                    {EM_SETSEL},
                    ""},
                Op {"GetSel",
                    [](CEdit& e) {
                        int start = 0, end = 0;
                        e.GetSel(start, end);
                        return std::to_string(start) + "-" + std::to_string(end);
                    },
                    {EM_GETSEL},
                    "4-7"},
                Op {"ReplaceSel",
                    [](CEdit& e) {
                        e.ReplaceSel("2");
                        return "";
                    },
                    {EM_REPLACESEL},
                    ""},
                Op {"GetLineCount", [&](CEdit& e) { return count(e.GetLineCount()); }, {EM_GETLINECOUNT}, "2"},
                Op {"GetLine",
                    [&](CEdit& e) { return std::string(line, e.GetLine(0, line, sizeof line)); },
                    {EM_GETLINE},
                    "one 2"},
                Op {"GetLine, cut to the buffer",
                    [&](CEdit& e) { return std::string(line, e.GetLine(1, line, 3)); },
                    {EM_GETLINE},
                    "thr"},
                Op {"GetLine, a buffer of one",
                    [&](CEdit& e) { return std::string(line, e.GetLine(1, line, 1)); },
                    {EM_GETLINE},
                    "t"},
                Op {"SetLimitText",
                    [](CEdit& e) {
                        e.SetLimitText(100);
                        return "";
                    },
                    {EM_SETLIMITTEXT},
                    ""},
                Op {"GetLimitText", [&](CEdit& e) { return count(e.GetLimitText()); }, {EM_GETLIMITTEXT}, "100"},
                Op {"SetWindowText, many lines",
                    [](CEdit& e) {
                        // Gives the edit enough lines that the scroll by 3 in the next entry is
                        // not stopped by the end of the text.
                        e.SetWindowText(std::string(49, '\n'));
                        return "";
                    },
                    {WM_SETTEXT},
                    ""},
                Op {"LineScroll",
                    [](CEdit& e) {
                        e.LineScroll(3);
                        return "";
                    },
                    {EM_LINESCROLL},
                    ""},
                Op {"GetFirstVisibleLine",
                    [&](CEdit& e) { return count(e.GetFirstVisibleLine()); },
                    {EM_GETFIRSTVISIBLELINE},
                    "3"},
                Op {"GetPageLines",
                    [&](CEdit& e) { return count(e.GetPageLines() == ModelOf(e).GetPageLines()); },
                    {EM_GETPAGELINES},
                    "1"},
                Op {"SetRedraw",
                    [](CEdit& e) {
                        e.SetRedraw(FALSE);
                        return "";
                    },
                    {WM_SETREDRAW},
                    ""},
                Op {"SetAccessibleTerminal",
                    [](CEdit& e) {
                        e.SetAccessibleTerminal();
                        return "";
                    },
                    {EM_SETTERMINAL},
                    ""},
            });
        // The spy passed WM_SETREDRAW on: the switch reached the model and is still off after the
        // last operation.
        EXPECT_FALSE(ModelOf(dialog.m_edSpy).IsRedrawOn());
    });
}

TEST(Controls, EveryOperationOfAListIsAMessageThatADerivedClassSees)
{
    CControlsDlg dialog;
    WithWindow(dialog, [&] {
        using Op = Operation<CComboBox>;
        // The cast brings int and the unsigned DWORD_PTR to one signed type, so that an error
        // value prints as "-1".
        const auto count = [](auto value) { return std::to_string(static_cast<long long>(value)); };
        const auto text = [](CComboBox& list, int index) {
            // Starts with text in it, so that a GetLBText that left the string untouched would
            // show. For an index out of range the length message already fails, the text is not
            // asked for and the string comes back empty.
            CString item = "left over";
            list.GetLBText(index, item);
            return item;
        };
        // The two entries take indices 0 and 1, so 2 is the first index out of range. SetItemData
        // answers 0 for success, and adding an entry does not select it.
        Play<CComboBox>(
            dialog.m_cbSpy,
            {
                Op {"AddString", [&](CComboBox& l) { return count(l.AddString("COM1")); }, {CB_ADDSTRING}, "0"},
                Op {"AddString, another",
                    [&](CComboBox& l) { return count(l.AddString("COM3")); },
                    {CB_ADDSTRING},
                    "1"},
                Op {"SetItemData", [&](CComboBox& l) { return count(l.SetItemData(1, 3)); }, {CB_SETITEMDATA}, "0"},
                Op {"SetItemData, out of range",
                    [&](CComboBox& l) { return count(l.SetItemData(2, 3)); },
                    {CB_SETITEMDATA},
                    "-1"},
                Op {"GetItemData", [&](CComboBox& l) { return count(l.GetItemData(1)); }, {CB_GETITEMDATA}, "3"},
                Op {"GetCount", [&](CComboBox& l) { return count(l.GetCount()); }, {CB_GETCOUNT}, "2"},
                Op {"GetCurSel, adding selected nothing",
                    [&](CComboBox& l) { return count(l.GetCurSel()); },
                    {CB_GETCURSEL},
                    "-1"},
                Op {"SetCurSel", [&](CComboBox& l) { return count(l.SetCurSel(1)); }, {CB_SETCURSEL}, "1"},
                Op {"GetLBText", [&](CComboBox& l) { return text(l, 1); }, {CB_GETLBTEXTLEN, CB_GETLBTEXT}, "COM3"},
                Op {"GetLBText, out of range", [&](CComboBox& l) { return text(l, 2); }, {CB_GETLBTEXTLEN}, ""},
                Op {"GetWindowText, the entry shown",
                    [](CComboBox& l) { return l.GetWindowText(); },
                    {WM_GETTEXTLENGTH, WM_GETTEXT},
                    "COM3"},
                Op {"SetItemToolTip",
                    [](CComboBox& l) {
                        // The tip is read back from the Qt widget, since asking through the
                        // control could add a message to the record.
                        l.SetItemToolTip(0, "/dev/ttyUSB0");
                        return qobject_cast<QComboBox*>(WidgetOf(&l))
                            ->itemData(0, Qt::ToolTipRole)
                            .toString()
                            .toStdString();
                    },
                    {CB_SETITEMTOOLTIP},
                    "/dev/ttyUSB0"},
                Op {"SetCurSel, out of range, clears it",
                    [&](CComboBox& l) { return count(l.SetCurSel(5)); },
                    {CB_SETCURSEL},
                    "-1"},
                Op {"GetCurSel, cleared", [&](CComboBox& l) { return count(l.GetCurSel()); }, {CB_GETCURSEL}, "-1"},
                Op {"ResetContent",
                    [](CComboBox& l) {
                        l.ResetContent();
                        return "";
                    },
                    {CB_RESETCONTENT},
                    ""},
                Op {"GetCount, emptied", [&](CComboBox& l) { return count(l.GetCount()); }, {CB_GETCOUNT}, "0"},
            });
    });
}

// Text is bytes: one after a NUL stays, there and back. A line read into a zeroed buffer
// reads as the line, an empty one too.
TEST(Controls, TextKeepsEveryByteAndALineReadLeavesTheRestOfTheBufferAlone)
{
    CControlsDlg dialog;
    WithWindow(dialog, [&] {
        // The length must be given, or the string would end at the NUL: 7 characters, the NUL, a
        // blank and "1" make 10. The blank also ends the escape, as "\01" would be a single
        // character.
        const CString withNul("LAS:LDI\0 1", 10);
        dialog.m_edShouting.SetWindowText(withNul);
        EXPECT_EQ(dialog.m_edShouting.GetWindowText(), withNul);

        dialog.m_edSpy.SetWindowText("x\r\n\r\nyz");
        for (const auto& [index, line] : std::vector<std::pair<int, std::string>> {{0, "x"}, {1, ""}, {2, "yz"}}) {
            SCOPED_TRACE(index);
            // The size passed is 7, so the last byte stays 0 and ends the string. Win32's
            // EM_GETLINE takes the buffer size in the buffer's first word; were it left there, the
            // empty line would not read as "".
            char read[8] = {};
            EXPECT_EQ(dialog.m_edSpy.GetLine(index, read, sizeof read - 1), static_cast<int>(line.size()));
            EXPECT_STREQ(read, line.c_str());
        }
    });
}

// An object no control stands behind answers as an empty control does.
TEST(Controls, AnObjectNoControlStandsBehindAnswersAsAnEmptyOne)
{
    CComboBox list;
    CString text = "left over";
    list.GetLBText(0, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    EXPECT_EQ(list.SetCurSel(0), CB_ERR);
    EXPECT_EQ(list.SetItemData(0, 3), CB_ERR);
    // The error comes back unsigned here, so CB_ERR is cast to match.
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD_PTR>(CB_ERR));

    CEdit edit;
    EXPECT_EQ(edit.GetWindowText(), "");
    // An edit without text still has one line, an empty one.
    EXPECT_EQ(edit.GetLineCount(), 1);
}

// A derived class's own answer to a message is what every way of sending it gets; the
// control's default procedure still does the work it hands on.
TEST(Controls, AMessageADerivedClassHandlesIsAnsweredItsWay)
{
    CControlsDlg dialog;
    WithWindow(dialog, [&] {
        // WM_SETTEXT is not in the map of CShoutingEdit, so this text keeps its lower case.
        dialog.m_edShouting.SetWindowText("say ");
        dialog.m_edShouting.SetSel(4, 4);
        dialog.m_edShouting.ReplaceSel("hello");
        EXPECT_EQ(dialog.m_edShouting.GetWindowText(), "say HELLO");
        ::SendMessage(dialog.m_edShouting.m_hWnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
        // Sent by window handle, the message still reaches the object first. "!" lands at the end
        // because the replacement before it left the caret after "HELLO".
        EXPECT_EQ(dialog.m_edShouting.GetWindowText(), "say HELLO!");
    });
}

// Enter presses the push button that has the focus, default or not; on a control that
// is no push button it gives the default command.
TEST(Controls, EnterPressesTheFocusedPushButtonElseGivesTheDefaultCommand)
{
    CControlsDlg dialog;
    WithWindow(dialog, [&] {
        // Pairs of the control that has the focus and the button id that Enter must report.
        for (const auto& [id, expected] :
             std::vector<std::pair<int, int>> {{kOther, kOther}, {IDOK, IDOK}, {kBox, IDOK}, {kShoutingEdit, IDOK}}) {
            SCOPED_TRACE(id);
            dialog.clicked.clear();
            QWidget* control = WidgetOf(dialog.GetDlgItem(id));
            control->setFocus();
            // Focus may settle only after events have run, and a key sent too early would test
            // another control. A failed ASSERT returns from the lambda, so the ids that follow are
            // not tried.
            ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == control; }));
            QTest::keyClick(control, Qt::Key_Return);
            // Exactly one id: a key that both pressed the focused button and gave the default
            // command would leave two.
            EXPECT_THAT(dialog.clicked, ::testing::ElementsAre(expected));
        }
    });
}

}  // namespace
