// Typing into the transcript: real key events into the real control, the simulator
// recording what arrives.

#include "platform/edit/edit_model.h"
#include "platform/edit/edit_view.h"
#include "platform/system/selection_stand_in.h"
#include "tests/support/accessibility_listener.h"
#include "tests/support/terminal_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using ::testing::EndsWith;
using ::testing::IsEmpty;

class TypingTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    std::unique_ptr<CSimulator> instrument = StartInstrument(InstrumentOn(4));
    CHalvexTermDlg dialog;

    QWidget* Transcript() { return Widget(dialog, IDC_TERMINAL); }

    // Connected blind, so nothing but the typed bytes reaches the instrument; its echo
    // is turned off first and the transcript emptied.
    void ConnectBlind()
    {
        ::ConnectBlind(dialog);
        dialog.m_port.Write("TERMINAL OFF\r\n");
        ASSERT_TRUE(WaitUntil([&] { return ::Transcript(dialog).find("TERMINAL OFF") != CString::npos; }));
        dialog.m_edTerminal.SetWindowText("");
        ClearReceivedLines(*instrument);
    }
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Transcript(), key, modifiers);
    }
    void Type(char character) { QTest::keyClick(Transcript(), character); }
    // A key with the text the keyboard attaches to it, then '.': bytes arrive in order, so
    // once the '.' is in, so is what the key sent.
    void PressThenPeriod(Qt::Key key, Qt::KeyboardModifiers modifiers, const char16_t* text)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromUtf16(text));
        QApplication::sendEvent(Transcript(), &press);
        Type('.');
    }
    // Waits until `bytes` arrived, then checks that nothing else did.
    void ExpectReceived(const std::string& bytes)
    {
        EXPECT_TRUE(instrument->WaitForReceived(bytes, std::chrono::seconds(2)));
        EXPECT_EQ(instrument->Received(), bytes);
    }
};

TEST_F(TypingTest, LettersAndBackspaceGoOutAndTheEchoFollows)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        dialog.AppendTranscript("\r\n");
        Type('A');
        Type('B');
        Type(Qt::Key_Backspace);
        ExpectReceived("AB\b");
        EXPECT_THAT(::Transcript(dialog), EndsWith("\r\nA"));

        // On an empty last line Backspace is sent and nothing is erased.
        dialog.AppendTranscript("\r\n");
        instrument->ClearReceived();
        Type(Qt::Key_Backspace);
        ExpectReceived("\b");
        EXPECT_THAT(::Transcript(dialog), EndsWith("\r\nA\r\n"));

        // On text received from the instrument it erases the last character.
        instrument->Send("reading 25.0");
        ASSERT_TRUE(WaitUntil([&] { return ::Transcript(dialog).find("25.0") != CString::npos; }));
        instrument->ClearReceived();
        Type(Qt::Key_Backspace);
        ExpectReceived("\b");
        EXPECT_THAT(::Transcript(dialog), EndsWith("reading 25."));
    });
}

TEST_F(TypingTest, EnterAndTabAreCharactersHereNotDialogKeys)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        Type(Qt::Key_Return);
        Type(Qt::Key_Tab);
        ExpectReceived("\r\t");
        EXPECT_THAT(::Transcript(dialog), EndsWith("\r\n\t"));
        EXPECT_EQ(CWnd::GetFocus(), &dialog.m_edTerminal);
        EXPECT_THAT(messages.shown, IsEmpty());  // Enter did not press Send
    });
}

// Tab is a character the instrument may want, so the transcript keeps it; Ctrl+Tab is
// the way out, forward to "Blind connect" and back to "Send", and it sends nothing.
// X11 gives Shift+Tab as Backtab, with Shift held.
struct TabCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int focusTo;  // 0: the transcript keeps it
    std::string sent;
};

const TabCase kTabKeys[] = {
    {"Tab", Qt::Key_Tab, Qt::NoModifier, 0, "\t"},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 0, "\t"},
    {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, IDC_BLIND_CONNECT, ""},
    {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, IDOK, ""},
    {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, IDOK, ""},
};

TEST_F(TypingTest, TabGoesToTheInstrumentAndCtrlTabLeavesTheTranscript)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        for (const TabCase& row : kTabKeys) {
            SCOPED_TRACE(row.name);
            dialog.m_edTerminal.SetFocus();
            instrument->ClearReceived();
            QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, QStringLiteral("\t"));
            QApplication::sendEvent(Transcript(), &press);
            Type('.');
            ExpectReceived(row.sent + ".");
            EXPECT_EQ(CWnd::GetFocus(), row.focusTo != 0 ? dialog.GetDlgItem(row.focusTo) : &dialog.m_edTerminal);
        }

        // The command box takes no Tab: Ctrl+Tab leaves it as Tab does.
        Widget(dialog, IDC_COMMAND)->setFocus();
        QTest::keyClick(Widget(dialog, IDC_COMMAND), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(IDOK));
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "");
    });
}

TEST_F(TypingTest, ControlKeysAndCharactersOutsideAsciiGoOutAsTheirBytes)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        Type(Qt::Key_X, Qt::ControlModifier);
        Type(Qt::Key_BracketLeft, Qt::ControlModifier);
        QKeyEvent eacute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
        QApplication::sendEvent(Transcript(), &eacute);
        Type(Qt::Key_Left);  // types nothing
        ExpectReceived("\x18\x1b\xe9");
    });
}

// Keys with the text X11 really gives them (seen with xdotool under Xvfb); QTest's
// own key events carry none, which hid Delete's DEL. Esc is left out: in the transcript it
// is the window's cancel. Control characters go out as their bytes and are echoed as
// typed (the view draws them as symbols): Ctrl+Z suspends nothing and undoes nothing here.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char16_t* text;
    std::string sent;
    bool echoedAsSent = false;
};

const KeyCase kX11Keys[] = {
    {"Delete", Qt::Key_Delete, Qt::NoModifier, u"\x7f", ""},
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, u"\x7f", ""},
    {"Alt+Delete", Qt::Key_Delete, Qt::AltModifier, u"\x7f", ""},
    {"keypad Delete", Qt::Key_Delete, Qt::KeypadModifier, u"", ""},
    {"Insert", Qt::Key_Insert, Qt::NoModifier, u"", ""},
    {"Home", Qt::Key_Home, Qt::NoModifier, u"", ""},
    {"End", Qt::Key_End, Qt::NoModifier, u"", ""},
    {"Page Up", Qt::Key_PageUp, Qt::NoModifier, u"", ""},
    {"Page Down", Qt::Key_PageDown, Qt::NoModifier, u"", ""},
    {"Left", Qt::Key_Left, Qt::NoModifier, u"", ""},
    {"Right", Qt::Key_Right, Qt::NoModifier, u"", ""},
    {"Up", Qt::Key_Up, Qt::NoModifier, u"", ""},
    {"Down", Qt::Key_Down, Qt::NoModifier, u"", ""},
    {"F1", Qt::Key_F1, Qt::NoModifier, u"", ""},
    {"F12", Qt::Key_F12, Qt::NoModifier, u"", ""},
    {"Menu", Qt::Key_Menu, Qt::NoModifier, u"", ""},
    {"Pause", Qt::Key_Pause, Qt::NoModifier, u"", ""},
    {"Print", Qt::Key_Print, Qt::NoModifier, u"", ""},
    {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier, u"", ""},
    // The Clear keysym: Qt names it Delete, the keyboard gives it VT.
    {"Clear", Qt::Key_Delete, Qt::NoModifier, u"\x0b", ""},
    {"Enter", Qt::Key_Return, Qt::NoModifier, u"\r", "\r"},
    {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, u"\r", "\n"},
    {"Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, u"\r", "\n"},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, u"\b", "\b"},
    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, u"\b", "\x7f"},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, u"\t", "\t"},
    {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, u"\x18", "\x18"},
    {"keypad 7", Qt::Key_7, Qt::KeypadModifier, u"7", "7"},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, u"\x1a", "\x1a", true},
    {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, u"\x04", "\x04", true},
    {"Ctrl+G", Qt::Key_G, Qt::ControlModifier, u"\x07", "\x07", true},
    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, u"\x13", "\x13", true},
    {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, u"\x11", "\x11", true},
    {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, u"\x1b", "\x1b", true},
    {"Ctrl+\\", Qt::Key_Backslash, Qt::ControlModifier, u"\x1c", "\x1c", true},
};

TEST_F(TypingTest, KeysSendWhatTheyTypeWhateverTextTheKeyboardAttaches)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        for (const KeyCase& row : kX11Keys) {
            SCOPED_TRACE(row.name);
            instrument->ClearReceived();
            const CString before = ::Transcript(dialog);
            PressThenPeriod(row.key, row.modifiers, row.text);
            ExpectReceived(row.sent + ".");
            if (row.sent.empty()) {
                EXPECT_EQ(::Transcript(dialog), before + ".");  // nothing echoed either
            } else if (row.echoedAsSent) {
                EXPECT_EQ(::Transcript(dialog), before + row.sent + ".");
            }
        }
    });
}

// Dead keys and Compose reach the transcript as an input method's commits, typed as a
// key is: each character as its code page byte, sent and echoed. A character the code
// page cannot hold is refused with a beep, never sent as '?' or as another letter; so
// is a key that types one.
enum class Input { Commit, Key, PreEdit };

struct ComposedCase {
    const char* name;
    Input input;
    const char16_t* text;
    std::string sent;
    int beeps;
};

const ComposedCase kComposed[] = {
    {"dead acute, e", Input::Commit, u"\u00e9", "\xe9", 0},
    {"dead circumflex, space", Input::Commit, u"^", "^", 0},
    {"Compose o c", Input::Commit, u"\u00a9", "\xa9", 0},
    {"euro sign", Input::Commit, u"\u20ac", "\x80", 0},
    {"AltGr+E", Input::Key, u"\u20ac", "\x80", 0},
    {"two characters", Input::Commit, u"\u00f1\u00fc", "\xf1\xfc", 0},
    {"question mark", Input::Commit, u"?", "?", 0},
    {"outside the code page", Input::Commit, u"\u0151", "", 1},
    {"beyond the first plane", Input::Commit, u"\U0001F525", "", 1},
    {"partly outside", Input::Commit, u"a\u0151b", "ab", 1},
    {"a key outside the code page", Input::Key, u"\u0151", "", 1},
    {"control characters", Input::Commit, u"\r\t", "", 0},
    {"pre-edit text", Input::PreEdit, u"\u00e9", "", 0},
};

TEST_F(TypingTest, ComposedCharactersGoOutInTheCodePageOrAreRefused)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        dialog.m_edTerminal.SetFocus();
        for (const ComposedCase& row : kComposed) {
            SCOPED_TRACE(row.name);
            instrument->ClearReceived();
            messages.beeps = 0;
            const CString before = ::Transcript(dialog);
            const QString text = QString::fromUtf16(row.text);
            if (row.input == Input::Key) {
                QKeyEvent press(QEvent::KeyPress, static_cast<int>(text.toUcs4().front()), Qt::NoModifier, text);
                QApplication::sendEvent(Transcript(), &press);
            } else if (row.input == Input::PreEdit) {
                QInputMethodEvent preEdit(text, {});
                QApplication::sendEvent(QApplication::focusObject(), &preEdit);
            } else {
                ASSERT_TRUE(CommitToFocus(text));
            }
            Type('.');
            ExpectReceived(row.sent + ".");
            EXPECT_EQ(::Transcript(dialog), before + row.sent + ".");
            EXPECT_EQ(messages.beeps, row.beeps);
        }
    });
}

// Either control shows what an input method is still composing and types only what
// it commits: the transcript sends and echoes it, the command box holds it.
TEST_F(TypingTest, ComposingShowsInEitherControlAndOnlyTheCommitIsTyped)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        for (CEdit* control : {static_cast<CEdit*>(&dialog.m_edTerminal), static_cast<CEdit*>(&dialog.m_edCommand)}) {
            control->SetFocus();
            auto* view = qobject_cast<platform::EditView*>(QApplication::focusWidget());
            ASSERT_NE(view, nullptr);
            const CString before = control->GetWindowText();
            QInputMethodEvent composing(QStringLiteral("\u00b4e"), {{QInputMethodEvent::Cursor, 1, 1}});
            QApplication::sendEvent(view, &composing);
            EXPECT_EQ(view->Preedit(), QStringLiteral("\u00b4e"));
            EXPECT_EQ(view->PreeditCaret(), 1);
            EXPECT_EQ(control->GetWindowText(), before);

            ASSERT_TRUE(CommitToFocus(QStringLiteral("\u00e9")));
            EXPECT_TRUE(view->Preedit().isEmpty());
            EXPECT_EQ(control->GetWindowText(), before + "\xe9");
        }
        ExpectReceived("\xe9");
    });
}

// A screen reader hears a reply as it arrives and a key as it is typed: the text
// inserted, then the caret, in the control it went into.
TEST_F(TypingTest, AScreenReaderHearsARepliesTextAndATypedKey)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        AccessibilityListener listener;
        instrument->Send("T=24.990 C\r\n");
        ASSERT_TRUE(WaitUntil([&] { return listener.InsertedInto(Transcript()) == "T=24.990 C\r\n"; }));
        ASSERT_TRUE(WaitUntil([&] {
            return !listener.Of(Transcript()).empty() &&
                   listener.Of(Transcript()).back().type == QAccessible::TextCaretMoved;
        }));
        EXPECT_EQ(listener.Of(Transcript()).back().position, 12);

        listener.Clear();
        Type('A');
        ASSERT_TRUE(WaitUntil([&] { return listener.Of(Transcript()).size() >= 2; }));
        using Event = AccessibilityListener::Event;
        EXPECT_THAT(listener.Of(Transcript()), ::testing::ElementsAre(Event {QAccessible::TextInserted, 12, "", "A"},
                                                                      Event {QAccessible::TextCaretMoved, 13, "", ""}));

        QWidget* command = Widget(dialog, IDC_COMMAND);
        command->setFocus();
        QTest::keyClicks(command, "ERR?");
        ASSERT_TRUE(WaitUntil([&] { return listener.InsertedInto(command) == "ERR?"; }));
    });
}

TEST_F(TypingTest, AKeyTypedOverASelectionLandsAtTheEnd)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        dialog.AppendTranscript("first line\r\nsecond");
        dialog.m_edTerminal.SetSel(0, 5);
        Type('Z');
        ExpectReceived("Z");
        EXPECT_EQ(::Transcript(dialog), "first line\r\nsecondZ");
        int start = 0, end = 0;
        dialog.m_edTerminal.GetSel(start, end);
        EXPECT_EQ(start, end);
    });
}

TEST_F(TypingTest, WhileDisconnectedLettersEchoButOnlyEnterConnects)
{
    WithWindow(dialog, [&] {
        dialog.m_edTerminal.SetFocus();
        Type('Q');
        EXPECT_EQ(::Transcript(dialog), "Q");
        EXPECT_FALSE(dialog.m_port.IsOpen());

        Type(Qt::Key_Return);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        EXPECT_THAT(::Transcript(dialog), ::testing::StartsWith("Q== Connected to Halvex"));
        EXPECT_THAT(::Transcript(dialog), EndsWith(" ==\r\n\r\n"));
        EXPECT_TRUE(instrument->WaitForReceived("ERR?\r\n\r", std::chrono::seconds(2)));
        EXPECT_THAT(instrument->Received(), EndsWith("ERR?\r\n\r"));
    });
}

TEST_F(TypingTest, EnterWhileDisconnectedStillEchoesWhenTheConnectionFails)
{
    instrument->Unplug();
    WithWindow(dialog, [&] {
        dialog.m_edTerminal.SetFocus();
        Type(Qt::Key_Return);
        EXPECT_FALSE(dialog.m_port.IsOpen());
        EXPECT_EQ(::Transcript(dialog), "\r\n");
        EXPECT_THAT(messages.shown, ::testing::SizeIs(1));  // no port to choose
    });
}

// A paste holds line ends, but only the Enter key connects: pasted text is echoed like
// typed letters and goes nowhere.
TEST_F(TypingTest, APasteWhileDisconnectedIsEchoedButNeitherSentNorConnects)
{
    WithWindow(dialog, [&] {
        dialog.m_edTerminal.SetFocus();
        QApplication::clipboard()->setText("LAS:LDI 120\nLAS:OUT 1\n");
        Type(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(::Transcript(dialog), "LAS:LDI 120\r\nLAS:OUT 1\r\n");
        EXPECT_FALSE(dialog.m_port.IsOpen());
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
        EXPECT_THAT(messages.shown, IsEmpty());
        EXPECT_EQ(instrument->Received(), "");  // the port never opened
    });
}

TEST_F(TypingTest, SelectAllAndCopyTakeTheTranscriptAndSendNothing)
{
    platform::SelectionStandIn selection;
    WithWindow(dialog, [&] {
        ConnectBlind();
        dialog.AppendTranscript("line one\r\nline two");
        Type(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(selection.text, "line one\nline two");
        Type(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
        QTest::qWait(50);
        EXPECT_EQ(instrument->Received(), "");
    });
}

// Typing into the transcript goes to the instrument, but pasting with the mouse does
// not: a middle click or a drop there sends nothing and changes nothing.
TEST_F(TypingTest, AMiddleClickOrADropOnTheTranscriptSendsNothing)
{
    platform::SelectionStandIn selection;
    selection.text = QStringLiteral("LAS:OUT 1\n");
    WithWindow(dialog, [&] {
        ConnectBlind();
        dialog.AppendTranscript("reading");
        const CString before = ::Transcript(dialog);
        QWidget* viewport = qobject_cast<QAbstractScrollArea*>(Transcript())->viewport();
        QTest::mouseClick(viewport, Qt::MiddleButton, {}, QPoint(5, 5));

        QMimeData data;
        data.setText(QStringLiteral("LAS:OUT 1\n"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        EXPECT_FALSE(drop.isAccepted());

        Type('.');
        ExpectReceived(".");
        EXPECT_EQ(::Transcript(dialog), before + ".");
    });
}

TEST_F(TypingTest, PasteSendsTheTextUnchangedWithCrLfLineEnds)
{
    WithWindow(dialog, [&] {
        ConnectBlind();
        QApplication::clipboard()->setText("LAS:LDI 120\nLAS:OUT 1\n");
        Type(Qt::Key_V, Qt::ControlModifier);
        ExpectReceived("LAS:LDI 120\r\nLAS:OUT 1\r\n");
        EXPECT_THAT(::Transcript(dialog), EndsWith("LAS:LDI 120\r\nLAS:OUT 1\r\n"));

        // Nothing on the clipboard, or a text the code page cannot hold whole (refused
        // with a beep, as such a typed character is): nothing sent, and 22 never.
        for (const char* held : {"", "A\u0151B\u2192C"}) {
            SCOPED_TRACE(held);
            if (*held == '\0')
                QApplication::clipboard()->setMimeData(new QMimeData);
            else
                QApplication::clipboard()->setText(QString::fromUtf8(held));
            instrument->ClearReceived();
            messages.beeps = 0;
            const CString before = ::Transcript(dialog);
            Type(Qt::Key_V, Qt::ControlModifier);
            Type('.');  // the next byte the instrument gets
            ExpectReceived(".");
            EXPECT_EQ(::Transcript(dialog), before + ".");
            EXPECT_EQ(messages.beeps, *held == '\0' ? 0 : 1);
        }
    });
}

}  // namespace
