// The terminal window: its template, keyboard order, the blind-connect list, Clear,
// the sizing rule, and the "Quiet disconnect" setting kept in the profile.

#include "platform/window/dialog_units.h"
#include "platform/edit/edit_model.h"
#include "platform/system/profile.h"
#include "platform/window/win_app.h"
#include "platform/window/window_record.h"
#include "tests/support/terminal_window.h"
#include "ui/terminal_dialog_template.h"
#include "ui/version.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;

// The id of the control that has the focus; 0 when none has.
int FocusedId()
{
    const HWND focused = WindowRecord::Of(QApplication::focusWidget());
    return focused != nullptr ? focused->id : 0;
}

TEST(TerminalWindow, BuildsEveryControlOfItsTemplate)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        QWidget* window = WidgetOf(&dialog);
        EXPECT_EQ(dialog.GetWindowText(), "Halvex Terminal");
        const DialogUnits units(window->font());
        EXPECT_EQ(window->size(), QSize(units.X(435), units.Y(213)));

        for (const auto& control : TerminalDialogTemplate().controls) {
            if (control.id == IDC_STATIC)
                continue;
            SCOPED_TRACE(control.id);
            CWnd* item = dialog.GetDlgItem(control.id);
            ASSERT_NE(item, nullptr);
            QWidget* widget = WidgetOf(item);
            EXPECT_EQ(widget->pos(), QPoint(units.X(control.x), units.Y(control.y)));
            EXPECT_EQ(widget->width(), units.X(control.cx));
            if (control.text != nullptr) {
                EXPECT_EQ(item->GetWindowText(), control.text);
            }
            EXPECT_EQ(widget->isVisible(), (control.style & WS_VISIBLE) != 0);
            EXPECT_EQ(item->IsWindowEnabled() == TRUE, (control.style & WS_DISABLED) == 0);
        }

        // The baud list, filled by the initialisation data, on 38400 and hidden.
        std::vector<CString> speeds;
        for (int i = 0; i < dialog.m_cbBaud.GetCount(); ++i) {
            CString text;
            dialog.m_cbBaud.GetLBText(i, text);
            speeds.push_back(text);
        }
        EXPECT_THAT(speeds, ::testing::ElementsAre("9600", "38400", "115200"));
        EXPECT_EQ(dialog.m_cbBaud.GetCurSel(), 1);
        EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(IDC_CONNECT));
    });
}

// The window follows the desktop's font: with a 14 pt application font every control
// takes it, and the window grows with its dialog units; where the desktop names no font
// (Qt's own Sans Serif at 9 pt), the template's 8 pt.
TEST(TerminalWindow, FollowsTheDesktopsFontAndItsSize)
{
    const QFont saved = QApplication::font();
    QSize small;
    QSize large;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "14 pt named" : "none named");
        QApplication::setFont(named ? QFont("DejaVu Sans", 14) : QFont("Sans Serif", 9));
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            QWidget* window = WidgetOf(&dialog);
            for (const int id : {IDC_CONNECT, IDC_BLIND_CONNECT, IDC_QUIET_DISCONNECT, IDC_BAUD_LABEL, IDCANCEL})
                EXPECT_EQ(Widget(dialog, id)->font().pointSize(), named ? 14 : 8) << id;
            const DialogUnits units(window->font());
            EXPECT_EQ(window->size(), QSize(units.X(435), units.Y(213)));
            (named ? large : small) = window->size();
        });
    }
    QApplication::setFont(saved);
    EXPECT_GT(large.width(), small.width() * 3 / 2);
    EXPECT_GT(large.height(), small.height() * 3 / 2);
}

// The window never opens larger than the screen's work area, nor needs to be larger:
// where the desktop's font would make it so, the font shrinks, and the dialog units with
// it, so the controls keep their proportions; where it fits, the desktop's font stands.
// CTest runs this on a 1280 x 800 screen too, where 14 points no longer fit.
TEST(TerminalWindow, FitsTheScreenWhateverTheDesktopsFont)
{
    const QFont saved = QApplication::font();
    for (const int points : {9, 14, 28}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        QApplication::setFont(QFont("DejaVu Sans", points));
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            QWidget* window = WidgetOf(&dialog);
            const QRect available = window->screen()->availableGeometry();
            EXPECT_TRUE(available.contains(window->frameGeometry()));
            EXPECT_LE(window->minimumWidth(), available.width());
            EXPECT_LE(window->minimumHeight(), available.height());

            const DialogUnits asNamed {QFont("DejaVu Sans", points)};
            if (window->font().pointSizeF() == points) {
                EXPECT_EQ(window->size(), QSize(asNamed.X(435), asNamed.Y(213)));
            } else {
                EXPECT_LT(window->font().pointSizeF(), points);
                EXPECT_GT(asNamed.X(435), available.width() * 9 / 10) << "shrunk only where it had to";
                EXPECT_TRUE(window->width() > available.width() * 17 / 20 ||
                            window->height() > available.height() * 17 / 20)
                    << "shrunk no more than it had to";
            }
            const DialogUnits units(window->font());
            EXPECT_EQ(window->size(), QSize(units.X(435), units.Y(213)));
            for (const auto& control : TerminalDialogTemplate().controls) {
                if (control.id == IDC_STATIC)
                    continue;
                const QWidget* widget = WidgetOf(dialog.GetDlgItem(control.id));
                EXPECT_EQ(widget->geometry().topLeft(), QPoint(units.X(control.x), units.Y(control.y))) << control.id;
                EXPECT_EQ(widget->width(), units.X(control.cx)) << control.id;
                // The edits draw in the desktop's fixed font.
                if (control.id != IDC_COMMAND && control.id != IDC_TERMINAL) {
                    EXPECT_EQ(widget->font().pointSizeF(), window->font().pointSizeF()) << control.id;
                }
            }
        });
    }
    QApplication::setFont(saved);
}

// The texts the window shows, held to the literals: comparing with the template itself
// would pass whatever the template said.
TEST(TerminalWindow, ShowsItsTexts)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        EXPECT_EQ(WidgetOf(&dialog)->windowTitle(), "Halvex Terminal");
        const std::pair<int, const char*> controls[] = {
            {IDC_CONNECT, "Connect"},
            {IDCANCEL, "Exit"},
            {IDOK, "Send"},
            {IDC_BLIND_CONNECT, "Blind connect"},
            {IDC_BAUD_LABEL, "baud"},
            {IDC_CLEAR, "Clear"},
            {IDC_QUIET_DISCONNECT, "Quiet disconnect"},
        };
        for (const auto& [id, text] : controls)
            EXPECT_EQ(dialog.GetDlgItem(id)->GetWindowText(), text) << id;
        QStringList shown;
        for (const QLabel* label : WidgetOf(&dialog)->findChildren<QLabel*>())
            shown << label->text();
        EXPECT_TRUE(shown.contains("Click inside text area to type directly to instrument."))
            << shown.join(" | ").toStdString();
        QStringList frames;
        for (const QGroupBox* frame : WidgetOf(&dialog)->findChildren<QGroupBox*>())
            frames << frame->title();
        EXPECT_EQ(frames, QStringList {"Command"});
    });
}

// Tab moves in template order over the enabled, visible tab stops; the transcript takes
// Tab as a character for the instrument, and Ctrl+Tab goes on from there.
TEST(TerminalWindow, TabVisitsTheEnabledVisibleControlsInTemplateOrder)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        const auto walk = [](int steps) {
            std::vector<int> visited;
            for (int step = 0; step < steps; ++step) {
                visited.push_back(FocusedId());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return visited;
        };
        // "Send" is disabled and the baud list hidden, so both are passed over.
        EXPECT_THAT(walk(6),
                    ::testing::ElementsAre(IDC_CONNECT, IDC_PORT, IDCANCEL, IDC_COMMAND, IDC_TERMINAL, IDC_TERMINAL));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_THAT(walk(4), ::testing::ElementsAre(IDC_BLIND_CONNECT, IDC_CLEAR, IDC_QUIET_DISCONNECT, IDC_CONNECT));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(FocusedId(), IDC_CONNECT);
    });
}

// A screen reader names the port list and the two text controls, and says how to
// leave the transcript. Where Qt names a list by its current entry, the list's name
// is the label that points at it, which is never shown.
TEST(TerminalWindow, TheControlsHaveNamesForScreenReaders)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        QAccessibleInterface* port = QAccessible::queryAccessibleInterface(Widget(dialog, IDC_PORT));
        ASSERT_NE(port, nullptr);
        const auto labels = port->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Port");
        EXPECT_TRUE(labels.front().first->state().invisible);
        EXPECT_EQ(Widget(dialog, IDC_PORT)->accessibleName(), "Port");
        // The entry shown, which a reader says with the name.
        EXPECT_EQ(port->text(QAccessible::Description), "<Select Port>");
        dialog.m_cbPort.AddString("COM7");
        dialog.m_cbPort.SetCurSel(1);
        EXPECT_EQ(port->text(QAccessible::Description), "COM7");

        QAccessibleInterface* command = QAccessible::queryAccessibleInterface(Widget(dialog, IDC_COMMAND));
        QAccessibleInterface* transcript = QAccessible::queryAccessibleInterface(Widget(dialog, IDC_TERMINAL));
        ASSERT_NE(command, nullptr);
        ASSERT_NE(transcript, nullptr);
        EXPECT_EQ(command->text(QAccessible::Name), "Command");
        EXPECT_EQ(transcript->text(QAccessible::Name), "Transcript");
        EXPECT_THAT(transcript->text(QAccessible::Description).toStdString(), ::testing::HasSubstr("Ctrl+Tab"));
    });
}

TEST(TerminalWindow, BlindConnectShowsTheBaudListWhichKeepsItsChoice)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        CWnd* label = dialog.GetDlgItem(IDC_BAUD_LABEL);
        dialog.m_cbBaud.SetCurSel(2);
        for (int toggle = 0; toggle < 4; ++toggle) {
            Click(dialog, IDC_BLIND_CONNECT);
            const bool shown = toggle % 2 == 0;
            EXPECT_EQ(WidgetOf(&dialog.m_cbBaud)->isVisible(), shown);
            EXPECT_EQ(WidgetOf(label)->isVisible(), shown);
        }
        EXPECT_EQ(dialog.m_cbBaud.GetCurSel(), 2);
    });
}

// Clear empties the transcript and nothing else; what arrives afterwards shows alone,
// from the first line, with nothing from before it back, neither text nor lines.
TEST(TerminalWindow, ClearEmptiesTheTranscriptAndWhatArrivesLaterShowsAlone)
{
    auto instrument = StartInstrument(InstrumentOn(1));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        std::string before;
        for (int i = 0; i < 100; ++i)
            before += "reading " + std::to_string(i) + "\r\n";
        instrument->Send(before + "partial");
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).ends_with("partial"); }));

        Click(dialog, IDC_CLEAR);
        EXPECT_EQ(Transcript(dialog), "");
        EXPECT_TRUE(dialog.m_port.IsOpen());
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Disconnect");

        instrument->Send(" line\r\nnext");
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).ends_with("next"); }));
        EXPECT_EQ(Transcript(dialog), " line\r\nnext");
        const CEditModel& shown = ModelOf(dialog.m_edTerminal);
        EXPECT_EQ(shown.GetLineCount(), 2);
        EXPECT_EQ(shown.LineText(0), " line");
        EXPECT_EQ(shown.LineText(1), "next");
        EXPECT_EQ(shown.GetFirstVisibleLine(), 0);
    });
}

// The right and bottom edges keep 20 pixels beyond "Send" and "Exit"; the transcript
// follows every change of size, maximising included, 20 pixels inside the window.
TEST(TerminalWindow, SizingKeepsItsMinimumAndTheTranscriptFollows)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        QWidget* window = WidgetOf(&dialog);
        const auto checkTranscript = [&] {
            RECT frame {}, transcript {};
            dialog.GetWindowRect(&frame);
            dialog.m_edTerminal.GetWindowRect(&transcript);
            EXPECT_EQ(frame.right - transcript.right, 20);
            EXPECT_EQ(frame.bottom - transcript.bottom, 20);
        };
        window->resize(window->width() + 150, window->height() + 90);
        QApplication::processEvents();
        checkTranscript();

        window->resize(50, 50);
        QApplication::processEvents();
        RECT frame {}, send {}, exit {};
        dialog.GetWindowRect(&frame);
        dialog.GetDlgItem(IDOK)->GetWindowRect(&send);
        dialog.GetDlgItem(IDCANCEL)->GetWindowRect(&exit);
        EXPECT_EQ(frame.right, send.right + 20);
        EXPECT_EQ(frame.bottom, exit.bottom + 20);
        checkTranscript();

        window->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return window->isMaximized(); }));
        QApplication::processEvents();
        checkTranscript();
    });
}

TEST(TerminalWindow, MinimisingAndRestoringKeepsTheFocusWhereItWas)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        QWidget* window = WidgetOf(&dialog);
        dialog.m_edTerminal.SetFocus();
        window->showMinimized();
        ASSERT_TRUE(WaitUntil([&] { return dialog.IsIconic() == TRUE; }));
        window->showNormal();
        ASSERT_TRUE(WaitUntil([&] { return dialog.IsIconic() == FALSE && window->isVisible(); }));
        QApplication::processEvents();
        EXPECT_EQ(CWnd::GetFocus(), &dialog.m_edTerminal);
    });
}

// --- The setting ---

class QuietSettingTest : public ::testing::Test {
protected:
    fs::path file = platform::ProfilePath(version::kCompanyName, AfxGetApp()->m_pszAppName);
    void SetUp() override { fs::remove(file); }
    void TearDown() override { fs::remove(file); }

    void Store(const std::string& contents)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        // The settings reader trusts its in-process copy of a file whose size and time
        // stamp look unchanged; a file put here within the same clock tick as the last
        // save, at the same size, would be taken for that save.
        static int stamp = 0;
        fs::last_write_time(file,
                            fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(++stamp));
    }
    int Stored() { return platform::ReadProfileInt(file, "Settings", "QuietDisconnect", -1); }

    // Opens the window and reports whether the box starts ticked; `act` runs inside.
    bool StartsTicked(const std::function<void(CHalvexTermDlg&)>& act = {})
    {
        bool ticked = false;
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            ticked = dialog.IsDlgButtonChecked(IDC_QUIET_DISCONNECT) == BST_CHECKED;
            if (act)
                act(dialog);
        });
        return ticked;
    }
};

TEST_F(QuietSettingTest, TheApplicationNameIsTheExecutablesName)
{
    EXPECT_EQ(AfxGetApp()->m_pszAppName, "halvex-gui-tests");
    EXPECT_EQ(file.filename(), "halvex-gui-tests.conf");
    EXPECT_EQ(file.parent_path().filename(), version::kCompanyName);
}

TEST_F(QuietSettingTest, StartsFromTheStoredValueAndStoresExactly0Or1)
{
    const struct {
        const char* name;
        std::optional<std::string> contents;
        bool ticked;
        int storedAtExit;
    } cases[] = {
        {"first start", std::nullopt, false, 0},
        {"stored 1", "[Settings]\nQuietDisconnect=1\n", true, 1},
        {"stored 2", "[Settings]\nQuietDisconnect=2\n", true, 1},
        {"stored 7", "[Settings]\nQuietDisconnect=7\n", false, 0},
        {"corrupt",
         std::string("\x7f"
                     "ELF\0\0\x01garbage",
                     14),
         false, 0},
        {"truncated", "[Sett", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.contents)
            Store(*c.contents);
        EXPECT_EQ(StartsTicked(), c.ticked);
        EXPECT_EQ(Stored(), c.storedAtExit);
    }
}

// Exit while disconnected leaves without a question and takes the box's state along:
// the file then holds 1, and the next window starts ticked.
TEST_F(QuietSettingTest, TickedAndLeftThroughExitIsStoredAndTheNextWindowStartsTicked)
{
    MessageRecorder messages;
    bool left = false;
    EXPECT_FALSE(StartsTicked([&](CHalvexTermDlg& dialog) {
        Click(dialog, IDC_QUIET_DISCONNECT);
        Click(dialog, IDCANCEL);
        left = !WidgetOf(&dialog)->isVisible();
    }));
    EXPECT_TRUE(left);
    EXPECT_THAT(messages.shown, ::testing::IsEmpty());
    std::ifstream in(file, std::ios::binary);
    const std::string stored {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, "[Settings]\nQuietDisconnect=1\n");
    EXPECT_TRUE(StartsTicked());
}

TEST_F(QuietSettingTest, ANonBlindConnectionPutsTheStoredValueBackInTheBox)
{
    auto instrument = StartInstrument(InstrumentOn(1));
    MessageRecorder messages;
    StartsTicked([](CHalvexTermDlg& dialog) {
        Click(dialog, IDC_QUIET_DISCONNECT);
        ASSERT_EQ(dialog.IsDlgButtonChecked(IDC_QUIET_DISCONNECT), static_cast<UINT>(BST_CHECKED));
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_QUIET_DISCONNECT), static_cast<UINT>(BST_UNCHECKED));
    });
}

}  // namespace
