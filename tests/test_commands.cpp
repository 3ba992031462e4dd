// Command lines from the command box, and the ways out of the window.

#include "platform/edit/edit_model.h"
#include "platform/system/selection_stand_in.h"
#include "platform/window/win_app.h"
#include "tests/support/pty_pair.h"
#include "tests/support/terminal_window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

class CommandTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    CHalvexTermDlg dialog;

    QWidget* CommandBox() { return Widget(dialog, IDC_COMMAND); }
    void TypeCommand(const char* text)
    {
        CommandBox()->setFocus();
        QTest::keyClicks(CommandBox(), text);
    }
    void Connect()
    {
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        messages.shown.clear();
    }
};

TEST_F(CommandTest, EnterInTheBoxSendsTheLineAndKeepsItSelected)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    WithWindow(dialog, [&] {
        Connect();
        ClearReceivedLines(*instrument);
        const CString before = Transcript(dialog);
        TypeCommand("LAS:LDI?");
        QTest::keyClick(CommandBox(), Qt::Key_Return);

        EXPECT_TRUE(instrument->WaitForReceived("LAS:LDI?\r\n", std::chrono::seconds(2)));
        EXPECT_EQ(instrument->Received(), "LAS:LDI?\r\n");
        EXPECT_THAT(Transcript(dialog), ::testing::StartsWith(before + "LAS:LDI?\r\n"));
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).find("0.00\r\n") != CString::npos; }));
        int start = 0, end = 0;
        dialog.m_edCommand.GetSel(start, end);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "LAS:LDI?");
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 8);
        EXPECT_EQ(CWnd::GetFocus(), &dialog.m_edCommand);
        EXPECT_THAT(messages.shown, IsEmpty());
    });
}

// Dead keys and Compose reach the box as an input method's commits: inserted in the
// code page as typed keys are. A character it cannot hold is refused with a beep.
TEST_F(CommandTest, ComposedCharactersAreTypedIntoTheBoxInTheCodePage)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    WithWindow(dialog, [&] {
        Connect();
        ClearReceivedLines(*instrument);
        CommandBox()->setFocus();
        QTest::keyClicks(CommandBox(), "T");
        ASSERT_TRUE(CommitToFocus(QStringLiteral("\u00e9")));
        ASSERT_TRUE(CommitToFocus(QStringLiteral("\u0151")));
        QKeyEvent outside(QEvent::KeyPress, 0x0151, Qt::NoModifier, QStringLiteral("\u0151"));
        QApplication::sendEvent(CommandBox(), &outside);
        ASSERT_TRUE(CommitToFocus(QStringLiteral("\u20ac")));
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "T\xe9\x80");
        EXPECT_EQ(messages.beeps, 2);

        QTest::keyClick(CommandBox(), Qt::Key_Return);
        EXPECT_TRUE(instrument->WaitForReceived("T\xe9\x80\r\n", std::chrono::seconds(2)));
        EXPECT_EQ(instrument->Received(), "T\xe9\x80\r\n");
    });
}

// The editing keys as a keyboard gives them, through the dialog manager: Ctrl+Backspace
// and Ctrl+Delete take a word, Ctrl+Z takes that back and a second Ctrl+Z redoes it.
// A middle click pastes the primary selection (stood in for: offscreen has none).
TEST_F(CommandTest, TheLineIsEditedWithWordKeysUndoAndAMiddleClickBeforeItGoes)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    platform::SelectionStandIn selection;
    WithWindow(dialog, [&] {
        Connect();
        ClearReceivedLines(*instrument);
        TypeCommand("TEC:T 25.0");
        QTest::keyClick(CommandBox(), Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "TEC:T ");
        QTest::keyClick(CommandBox(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "TEC:T 25.0");
        QTest::keyClick(CommandBox(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "TEC:T ");
        QTest::keyClick(CommandBox(), Qt::Key_Home);
        QTest::keyClick(CommandBox(), Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "");
        QTest::keyClick(CommandBox(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "TEC:T ");

        selection.text = QStringLiteral("24.5");
        QTest::mouseClick(qobject_cast<QAbstractScrollArea*>(CommandBox())->viewport(), Qt::MiddleButton, {},
                          QPoint(CommandBox()->width() - 10, CommandBox()->height() / 2));
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "TEC:T 24.5");
        QTest::keyClick(CommandBox(), Qt::Key_Return);
        EXPECT_TRUE(instrument->WaitForReceived("TEC:T 24.5\r\n", std::chrono::seconds(2)));
        EXPECT_EQ(instrument->Received(), "TEC:T 24.5\r\n");
    });
}

// The box sends what it shows: a pasted line with a NUL shows and goes out up to it, the
// history brings it back the same, and a line longer than the box takes is refused with
// a beep, not sent cut.
TEST_F(CommandTest, ThePastedLineThatGoesOutIsTheLineShown)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    WithWindow(dialog, [&] {
        Connect();
        ClearReceivedLines(*instrument);
        CommandBox()->setFocus();
        QApplication::clipboard()->setText(QString::fromLatin1("AB\0CD", 5));
        QTest::keyClick(CommandBox(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "AB");
        QTest::keyClick(CommandBox(), Qt::Key_Return);
        QTest::keyClick(CommandBox(), Qt::Key_Up);
        QTest::keyClick(CommandBox(), Qt::Key_Return);
        EXPECT_TRUE(instrument->WaitForReceived("AB\r\nAB\r\n", std::chrono::seconds(2)));
        EXPECT_THAT(Transcript(dialog), EndsWith("AB\r\nAB\r\n"));

        QApplication::clipboard()->setText(QString(1000000, QLatin1Char('9')));
        QTest::keyClick(CommandBox(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(messages.beeps, 1);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "AB");
    });
}

// Up and Down recall the lines sent in this run, newest first; Down past the newest
// brings back what was being typed. Each row is a key (or a line typed and sent) and
// what the box shows after it.
TEST_F(CommandTest, UpAndDownRecallTheLinesSentInThisRun)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    WithWindow(dialog, [&] {
        Connect();
        ClearReceivedLines(*instrument);
        const auto send = [&](const char* line) {
            TypeCommand(line);
            QTest::keyClick(CommandBox(), Qt::Key_Return);
        };
        send("A?");
        send("B?");
        send("C?");
        TypeCommand("dra");
        const auto press = [&](std::initializer_list<Qt::Key> keys) {
            return [&, keys = std::vector<Qt::Key>(keys)] {
                for (const Qt::Key key : keys)
                    QTest::keyClick(CommandBox(), key);
            };
        };

        const struct {
            const char* name;
            std::function<void()> act;
            const char* shown;
        } steps[] = {
            {"Up: the newest", press({Qt::Key_Up}), "C?"},
            {"Up: the one before", press({Qt::Key_Up}), "B?"},
            {"Up: the oldest", press({Qt::Key_Up}), "A?"},
            {"Up at the oldest stays", press({Qt::Key_Up}), "A?"},
            {"Down", press({Qt::Key_Down}), "B?"},
            {"Down to the newest", press({Qt::Key_Down}), "C?"},
            {"Down past the newest: the draft", press({Qt::Key_Down}), "dra"},
            {"Down at the draft stays", press({Qt::Key_Down}), "dra"},
            {"a recalled line edited",
             [&] {
                 press({Qt::Key_Up, Qt::Key_Up})();
                 QTest::keyClicks(CommandBox(), "X");
             },
             "B?X"},
            {"sent, it is the newest", press({Qt::Key_Return}), "B?X"},
            {"Up after a send starts at the newest", press({Qt::Key_Up}), "B?X"},
            {"the line it came from is as it was", press({Qt::Key_Up, Qt::Key_Up}), "B?"},
            {"a line sent twice is kept once",
             [&] {
                 QTest::keyClick(CommandBox(), Qt::Key_A, Qt::ControlModifier);
                 send("Q?");
                 send("Q?");
                 press({Qt::Key_Up, Qt::Key_Up})();
             },
             "B?X"},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(dialog.m_edCommand.GetWindowText(), step.shown);
        }
        EXPECT_TRUE(instrument->WaitForReceived("Q?\r\nQ?\r\n", std::chrono::seconds(2)));
        EXPECT_EQ(instrument->Received(), "A?\r\nB?\r\nC?\r\nB?X\r\nQ?\r\nQ?\r\n");
    });
}

// The history keeps the newest 100 lines. Without lines to recall, Up and Down leave
// the line and its caret alone; with Shift they select, as the box's own keys.
TEST_F(CommandTest, TheHistoryKeepsTheNewestHundredLinesAndLeavesOtherKeysToTheBox)
{
    WithWindow(dialog, [&] {
        TypeCommand("abc");
        QTest::keyClick(CommandBox(), Qt::Key_Up);
        QTest::keyClick(CommandBox(), Qt::Key_Down);
        int start = 0, end = 0;
        dialog.m_edCommand.GetSel(start, end);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "abc");
        EXPECT_EQ(start, 3);
        EXPECT_EQ(end, 3);
        QTest::keyClick(CommandBox(), Qt::Key_Up, Qt::ShiftModifier);
        dialog.m_edCommand.GetSel(start, end);
        EXPECT_EQ(std::min(start, end), 2);
        EXPECT_EQ(std::max(start, end), 3);

        for (int i = 1; i <= 150; ++i)
            dialog.m_edCommand.Remember("L" + std::to_string(i));
        for (int i = 0; i < 150; ++i)
            QTest::keyClick(CommandBox(), Qt::Key_Up);
        EXPECT_EQ(dialog.m_edCommand.GetWindowText(), "L51");
    });
}

TEST_F(CommandTest, SendWithAnEmptyBoxSendsAnEmptyLine)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    WithWindow(dialog, [&] {
        Connect();
        ClearReceivedLines(*instrument);
        const CString before = Transcript(dialog);
        Click(dialog, IDOK);
        EXPECT_TRUE(instrument->WaitForReceived("\r\n", std::chrono::seconds(2)));
        EXPECT_EQ(instrument->Received(), "\r\n");
        EXPECT_EQ(Transcript(dialog), before + "\r\n");
    });
}

TEST_F(CommandTest, SendWhileDisconnectedConnectsFirst)
{
    auto instrument = StartInstrument(InstrumentOn(5));
    WithWindow(dialog, [&] {
        TypeCommand("*IDN?");
        QTest::keyClick(CommandBox(), Qt::Key_Return);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        EXPECT_THAT(Transcript(dialog), ::testing::MatchesRegex("== Connected to Halvex.* ==\r\n\\*IDN\\?\r\n.*"));
        EXPECT_EQ(CWnd::GetFocus(), &dialog.m_edTerminal);
        EXPECT_THAT(messages.shown, IsEmpty());
    });
}

TEST_F(CommandTest, SendWithoutAPortShowsBothMessagesInTurn)
{
    WithWindow(dialog, [&] {
        TypeCommand("*IDN?");
        QTest::keyClick(CommandBox(), Qt::Key_Return);
        EXPECT_THAT(messages.Texts(),
                    ElementsAre("Please select a COM port first.",
                                "You must select a COM port and Connect before you can send a command."));
        EXPECT_EQ(Transcript(dialog), "");
    });
}

// --- Leaving ---

constexpr char kQuestion[] = "You are presently connected, are you sure you want to disconnect and exit?";

struct ExitCase {
    const char* name;
    bool connected;
    int answer;
    std::function<void(CHalvexTermDlg&)> leave;
    bool ends;
};

void PressExit(CHalvexTermDlg& dialog)
{
    Click(dialog, IDCANCEL);
}
void PressEscInTranscript(CHalvexTermDlg& dialog)
{
    dialog.m_edTerminal.SetFocus();
    QTest::keyClick(Widget(dialog, IDC_TERMINAL), Qt::Key_Escape);
}
void CloseBox(CHalvexTermDlg& dialog)
{
    WidgetOf(&dialog)->close();
}

TEST(Exit, EveryWayOutAsksWhileConnectedAndSendsLocalOnlyWhenLeaving)
{
    const ExitCase cases[] = {
        {"Exit, disconnected", false, IDNO, PressExit, true},
        {"Exit, connected, No", true, IDNO, PressExit, false},
        {"Exit, connected, Yes", true, IDYES, PressExit, true},
        {"Esc in the transcript, connected, No", true, IDNO, PressEscInTranscript, false},
        {"Esc in the transcript, disconnected", false, IDNO, PressEscInTranscript, true},
        {"close box, connected, Yes", true, IDYES, CloseBox, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        messages.yesNoAnswer = c.answer;
        auto instrument = StartInstrument(InstrumentOn(5));
        CHalvexTermDlg dialog;
        bool ended = false;
        QTimer::singleShot(0, [&] {
            WaitUntil([&] { return WidgetOf(&dialog) != nullptr && WidgetOf(&dialog)->isVisible(); });
            if (c.connected) {
                Click(dialog, IDC_CONNECT);
                ASSERT_TRUE(dialog.m_port.IsOpen());
            }
            if (dialog.IsDlgButtonChecked(IDC_QUIET_DISCONNECT) != BST_CHECKED)
                Click(dialog, IDC_QUIET_DISCONNECT);
            ClearReceivedLines(*instrument);
            c.leave(dialog);
            ended = !WidgetOf(&dialog)->isVisible();
            if (!ended) {
                EXPECT_TRUE(dialog.m_port.IsOpen());
                dialog.EndDialog(IDOK);
            }
        });
        const int result = dialog.DoModal();
        EXPECT_EQ(ended, c.ends);
        EXPECT_EQ(result, c.ends ? IDCANCEL : IDOK);
        EXPECT_EQ(messages.Texts(), c.connected ? std::vector<std::string> {kQuestion} : std::vector<std::string> {});
        EXPECT_EQ(dialog.m_bQuietDisconnect, TRUE);  // stored on every pass, even when staying
        if (c.connected && c.ends) {
            EXPECT_TRUE(instrument->WaitForReceived("LOCAL\r\n", std::chrono::seconds(2)));
        }
        QTest::qWait(20);
        EXPECT_EQ(instrument->Received(), c.connected && c.ends ? "LOCAL\r\n" : "");
        EXPECT_FALSE(dialog.m_port.IsOpen() && c.ends);
    }
}

// A question's default button is Yes wherever the platform's theme puts it (GNOME's
// order shows No first): Enter answers Yes, as it does with the plain theme. CTest runs
// this under the GTK theme as well.
TEST(Questions, EnterAnswersYesWhateverOrderTheThemeShowsTheButtonsIn)
{
    struct QuestionCase {
        const char* name;
        std::vector<int> speeds;  // where the instrument answers
        std::function<void(CHalvexTermDlg&)> ask;
        std::function<bool(CHalvexTermDlg&)> answeredYes;
    };
    const QuestionCase cases[] = {
        {"the exit question",
         {38400},
         [](CHalvexTermDlg& dialog) {
             Click(dialog, IDC_CONNECT);
             ASSERT_TRUE(dialog.m_port.IsOpen());
             Click(dialog, IDCANCEL);
         },
         [](CHalvexTermDlg& dialog) { return !WidgetOf(&dialog)->isVisible(); }},
        {"connect anyway?",
         {},
         [](CHalvexTermDlg& dialog) { Click(dialog, IDC_CONNECT); },
         [](CHalvexTermDlg& dialog) { return dialog.m_port.IsOpen(); }},
    };
    const bool gnomeOrder = qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == QStringLiteral("gtk3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options = InstrumentOn(5);
        options.speeds = c.speeds;
        auto instrument = StartInstrument(options);
        CHalvexTermDlg dialog;
        bool asked = false;
        const NextBox enter([&](QMessageBox& box) {
            asked = true;
            QAbstractButton* yes = box.button(QMessageBox::Yes);
            ASSERT_NE(yes, nullptr);
            // The focus comes once the box is the active window.
            EXPECT_TRUE(WaitUntil([&] { return box.isActiveWindow() && QApplication::focusWidget() != nullptr; }));
            EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), yes);
            EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(yes));
            if (gnomeOrder)
                EXPECT_LT(box.button(QMessageBox::No)->x(), yes->x()) << "the theme's order, No first";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (box.isVisible())
                box.done(QMessageBox::No);
        });
        bool yes = false;
        QTimer::singleShot(0, [&] {
            WaitUntil([&] { return WidgetOf(&dialog) != nullptr && WidgetOf(&dialog)->isVisible(); });
            c.ask(dialog);
            yes = c.answeredYes(dialog);
            if (WidgetOf(&dialog)->isVisible())
                dialog.EndDialog(IDOK);
        });
        dialog.DoModal();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(yes);
    }
}

// While the exit question waits, received bytes keep arriving; a link lost meanwhile
// gets the supervision's box above the question, and Yes then sends nothing.
TEST(Exit, ALinkLostWhileTheQuestionIsOpenGetsItsOwnBox)
{
    MessageRecorder messages;
    messages.yesNoAnswer = IDYES;
    auto instrument = StartInstrument(InstrumentOn(5));
    CHalvexTermDlg dialog;
    dialog.m_bQuietDisconnect = FALSE;  // whatever an earlier window stored
    bool sawReading = false;
    messages.whileOpen = [&] {
        if (messages.shown.size() != 1)
            return;
        instrument->Send("T=24.990\r\n");
        sawReading = WaitUntil([&] { return Transcript(dialog).find("T=24.990") != CString::npos; });
        instrument->Unplug();
        WaitUntil([&] { return messages.shown.size() == 2; });
    };
    WithWindow(dialog, [&] {
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        ClearReceivedLines(*instrument);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(sawReading);
    EXPECT_THAT(messages.Texts(), ElementsAre(kQuestion, "Instrument disconnected."));
    EXPECT_EQ(instrument->Received(), "");
    EXPECT_FALSE(dialog.m_port.IsOpen());
}

// The session ending from outside (a signal, the display gone) leaves as Exit answered
// Yes does, with no question asked, even while a box is open: the box's state stored and
// saved, LOCAL sent while connected, the port closed.
TEST(Exit, TheSessionEndingLeavesAsExitYesDoesWithoutAsking)
{
    struct Case {
        const char* name;
        bool connected;
        bool whileExitQuestionOpen;
        bool whilePasting = false;  // a long text going out to an instrument that reads slowly
    };
    const Case cases[] = {
        {"connected", true, false},
        {"disconnected", false, false},
        {"connected, exit question open", true, true},
        {"connected, a long paste going out", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AfxGetApp()->WriteProfileInt("Settings", "QuietDisconnect", 0);
        MessageRecorder messages;
        SimOptions options = InstrumentOn(5);
        options.readBytesPerSecond = c.whilePasting ? 9600 : 0;
        auto instrument = StartInstrument(options);
        std::string paste;
        for (int i = 0; c.whilePasting && paste.size() < 100000; ++i)
            paste += "CAL:PT " + std::to_string(i) + ",25.0\r\n";
        CHalvexTermDlg dialog;
        const auto endSession = [&] { dialog.SendMessage(WM_ENDSESSION, TRUE, 0); };
        WithWindow(dialog, [&] {
            if (c.connected) {
                Click(dialog, IDC_CONNECT);
                ASSERT_TRUE(dialog.m_port.IsOpen());
            }
            Click(dialog, IDC_QUIET_DISCONNECT);
            ClearReceivedLines(*instrument);
            if (c.whilePasting) {
                dialog.SendText(paste.c_str(), true);
                ASSERT_GT(dialog.m_port.Queued(), 0);
            }
            if (c.whileExitQuestionOpen) {
                messages.whileOpen = endSession;
                Click(dialog, IDCANCEL);
            } else {
                endSession();
            }
            EXPECT_FALSE(dialog.m_port.IsOpen());
            EXPECT_EQ(AfxGetApp()->GetProfileInt("Settings", "QuietDisconnect", 0), 1u);
        });
        EXPECT_EQ(messages.Texts(),
                  c.whileExitQuestionOpen ? std::vector<std::string> {kQuestion} : std::vector<std::string> {});
        if (c.connected) {
            EXPECT_TRUE(instrument->WaitForReceived("LOCAL\r\n", std::chrono::seconds(5)));
        }
        // LOCAL right after the line being sent when the session ended, not after the rest.
        const std::string received = instrument->Received();
        const std::string part = received.substr(0, received.size() - std::min<std::size_t>(received.size(), 7));
        EXPECT_EQ(received.substr(part.size()), c.connected ? "LOCAL\r\n" : "");
        EXPECT_TRUE(paste.starts_with(part));
        EXPECT_TRUE(part.empty() || part.ends_with("\r\n")) << "whole lines, and LOCAL on a line of its own";
        EXPECT_LT(part.size(), c.whilePasting ? paste.size() / 2 : 1);
    }
}

// Keys typed into the transcript without Enter leave the instrument's line unfinished:
// on the way out it is ended first, so LOCAL stands on a line of its own.
TEST(Exit, LocalStandsOnALineOfItsOwnAfterKeysTypedWithoutEnter)
{
    MessageRecorder messages;
    messages.yesNoAnswer = IDYES;
    auto instrument = StartInstrument(InstrumentOn(5));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        ClearReceivedLines(*instrument);
        QWidget* transcript = Widget(dialog, IDC_TERMINAL);
        transcript->setFocus();
        QTest::keyClicks(transcript, "TEC:T 2");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(instrument->WaitForReceived("LOCAL\r\n", std::chrono::seconds(2)));
    EXPECT_EQ(instrument->Received(), "TEC:T 2\r\nLOCAL\r\n");
}

// A library may call exit() from inside the window's loop (a display plugin does when
// its connection breaks): the process ends with that status, and nothing is torn down
// under the window that still lives.
TEST(ExitDeathTest, ExitCalledInsideTheWindowsLoopEndsWithItsStatusNotACrash)
{
    // The child starts afresh from this environment. What the libraries still hold when a
    // process exits from inside its loop is no leak of ours.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CHalvexTermDlg dialog;
            WithWindow(dialog, [] { std::exit(3); });
        },
        ::testing::ExitedWithCode(3), "");
    GTEST_FLAG_SET(death_test_style, style);
    if (options != nullptr)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

}  // namespace

namespace {

// Text goes out from a queue the window's loop drains, as fast as the line takes it: a
// slow line is no stalled instrument, the window lives while a long text goes out, and
// the operator can stop it. The far side is played on a pseudo-terminal.
class LongWrite : public ::testing::Test {
protected:
    MessageRecorder messages;
    std::unique_ptr<PtyPair> far = std::make_unique<PtyPair>();
    std::unique_ptr<CHalvexTermDlg> dialog = std::make_unique<CHalvexTermDlg>();

    LongWrite() { Link(); }

    // A fresh line and window, for the next case of a table.
    void Renew()
    {
        dialog.reset();
        far = std::make_unique<PtyPair>();
        dialog = std::make_unique<CHalvexTermDlg>();
        messages.shown.clear();
        Link();
    }
    void Link()
    {
        std::filesystem::remove(PortsFolder() / "COM6");
        std::filesystem::create_symlink(far->DevicePath(), PortsFolder() / "COM6");
    }
    QWidget* TerminalBox() { return Widget(*dialog, IDC_TERMINAL); }
    // Ctrl+V in the transcript; the text goes out with CR LF line ends.
    void Paste(const std::string& text)
    {
        QApplication::clipboard()->setText(QString::fromStdString(text));
        TerminalBox()->setFocus();
        QTest::keyClick(TerminalBox(), Qt::Key_V, Qt::ControlModifier);
    }
    // A calibration table of about `size` bytes, and the same as it goes out.
    static std::string Table(std::size_t size)
    {
        std::string table;
        for (int i = 0; table.size() < size; ++i)
            table += "CAL:PT " + std::to_string(i) + "," + std::to_string(20 + i % 10) + ".0\n";
        return table;
    }
    static std::string OnTheWire(const std::string& text)
    {
        std::string wire;
        for (const char c : text)
            wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return wire;
    }
    static std::string NotSent(std::size_t notSent, std::size_t count, const char* why)
    {
        return "== " + std::to_string(notSent) + " of " + std::to_string(count) + " bytes not sent: " + why + " ==\r\n";
    }
};

// The transcript without its banner lines, to hold the echo to what went out.
std::string WithoutBanners(const std::string& text)
{
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 3, "== ") != 0)
            kept += text.substr(at, next - at);
        at = next;
    }
    return kept;
}

// A far side that takes 4 KB every 200 ms, with room coming back late and in chunks: a
// long paste goes out whole, and meanwhile the window runs its timers, shows a reply as
// it comes, and queues keys and a command line after the paste, in the order typed.
TEST_F(LongWrite, ASlowReaderGetsALongPasteWholeWhileTheWindowLives)
{
    WithWindow(*dialog, [&] {
        ConnectBlind(*dialog);
        const std::string wire = OnTheWire(Table(100000));
        const std::string after = "abLAS:LDI 1.00\r\n";
        auto received = std::async(std::launch::async, [&] {
            return far->ReceiveInChunks(wire.size() + after.size(), 4096, std::chrono::milliseconds(200),
                                        std::chrono::seconds(60));
        });
        bool tickedWhileGoing = false;
        QTimer::singleShot(
            300, [&] { tickedWhileGoing = Transcript(*dialog).find(wire.substr(wire.size() - 100)) == CString::npos; });
        Paste(Table(100000));

        far->Send("OK 1\r\n");
        ASSERT_TRUE(WaitUntil([&] { return Transcript(*dialog).find("OK 1") != CString::npos; }));
        EXPECT_EQ(Transcript(*dialog).find(wire.substr(wire.size() - 100)), CString::npos)
            << "the reply shows while the paste still goes out";
        QTest::keyClicks(TerminalBox(), "ab");
        Widget(*dialog, IDC_COMMAND)->setFocus();
        QTest::keyClicks(Widget(*dialog, IDC_COMMAND), "LAS:LDI 1.00");
        QTest::keyClick(Widget(*dialog, IDC_COMMAND), Qt::Key_Return);

        ASSERT_TRUE(
            WaitUntil([&] { return received.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        EXPECT_TRUE(received.get() == wire + after) << "every byte, in order, the keys and the line after";
        EXPECT_TRUE(tickedWhileGoing);
        ASSERT_TRUE(WaitUntil([&] { return dialog->m_port.Queued() == 0; }));
        const std::string shown = Transcript(*dialog);
        EXPECT_THAT(WithoutBanners(shown), EndsWith(wire.substr(wire.size() - 1000) + after));
        EXPECT_THAT(shown, EndsWith("== " + std::to_string(wire.size() + after.size()) + " bytes sent ==\r\n"));
        EXPECT_EQ(shown.find("not sent"), CString::npos);
    });
}

// Whether `prefix` bytes of `text` end where one of its lines ends.
bool EndsAtALineEnd(const std::string& text, std::size_t prefix)
{
    return prefix == 0 || prefix == text.size() || text[prefix - 1] == '\n';
}

// A far side that stops reading: a second after the last byte left, the banner says how
// much will not go; the rest of the line under way waits first in line, and what is
// queued after it meets the same stall (a key without a word, a command line with one).
// Once the far side reads again, it gets the paste in whole lines, and the transcript
// holds exactly that.
TEST_F(LongWrite, AReaderThatStopsGetsWholeLinesAndTheBannerCountsWhatDidNotGo)
{
    WithWindow(*dialog, [&] {
        ConnectBlind(*dialog);
        const std::string before = Transcript(*dialog);
        const std::string wire = OnTheWire(Table(30000));
        Paste(Table(30000));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(WaitUntil([&] { return Transcript(*dialog).find("not sent") != CString::npos; }));
        EXPECT_GE(clock.elapsed(), 900) << "a second without progress, no less";
        const int restOfLine = dialog->m_port.Queued();
        EXPECT_LT(restOfLine, 20) << "no more than the rest of one line waits";

        QTest::keyClick(TerminalBox(), Qt::Key_Z);
        const std::string stalled = Transcript(*dialog);
        ASSERT_TRUE(WaitUntil([&] { return dialog->m_port.Queued() == restOfLine; }));
        EXPECT_EQ(Transcript(*dialog), stalled) << "a key that meets the same stall adds no banner";
        Widget(*dialog, IDC_COMMAND)->setFocus();
        QTest::keyClicks(Widget(*dialog, IDC_COMMAND), "MEAS?");
        QTest::keyClick(Widget(*dialog, IDC_COMMAND), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return Transcript(*dialog).size() > stalled.size(); }));
        // Both banners say that the rest of the line waits for the far side to read.
        const std::string stalledWhy =
            "the instrument stopped reading" +
            (restOfLine > 0 ? "; " + std::to_string(restOfLine) + " before them go when it reads again"
                            : std::string());
        EXPECT_EQ(Transcript(*dialog), stalled + NotSent(7, 7, stalledWhy.c_str()));
        TerminalBox()->setFocus();

        // The far side reads again: the rest of the line follows what the line held.
        std::string arrived = far->Receive(wire.size(), std::chrono::seconds(1));
        ASSERT_TRUE(WaitUntil([&] { return dialog->m_port.Queued() == 0; }));
        arrived += far->Receive(wire.size(), std::chrono::milliseconds(300));
        ASSERT_TRUE(wire.starts_with(arrived));
        ASSERT_TRUE(EndsAtALineEnd(wire, arrived.size())) << "whole lines, the last one ends at " << arrived.size();

        // Shown: what left before the stall, the banners, and the rest of that line.
        const std::string sending = "== Sending " + std::to_string(wire.size()) + " bytes; Disconnect stops it ==\r\n";
        const std::string notSent = NotSent(wire.size() - arrived.size(), wire.size(), stalledWhy.c_str());
        const bool midLine = restOfLine > 0;
        const std::size_t firstPart = arrived.size() - static_cast<std::size_t>(restOfLine);
        EXPECT_EQ(Transcript(*dialog), before + sending + arrived.substr(0, firstPart) + (midLine ? "\r\n" : "") +
                                           notSent + NotSent(7, 7, stalledWhy.c_str()) + arrived.substr(firstPart));

        QTest::keyClick(TerminalBox(), Qt::Key_Y);
        EXPECT_EQ(far->Receive(1), "y");
    });
}

// Disconnect, Esc and Exit while a long paste goes out to a far side that reads: No
// leaves it going, to its end; Disconnect and Yes let the line being sent finish and stop
// there, the banner counting the rest; what comes next on the line comes right after:
// LOCAL, on a line of its own, when the window closes.
TEST_F(LongWrite, TheOperatorStopsALongPasteAtTheEndOfALine)
{
    struct Case {
        const char* name;
        std::function<void()> stop;
        int answer;
        const char* next;  // what follows the paste's part on the line
        bool open;         // afterwards
        bool whole;        // the paste went whole
    };
    const Case cases[] = {
        {"Disconnect", [this] { Click(*dialog, IDC_CONNECT); }, IDNO, "", false, false},
        {"Esc, answered No", [this] { QTest::keyClick(TerminalBox(), Qt::Key_Escape); }, IDNO, "k", true, true},
        {"Exit, answered Yes", [this] { Click(*dialog, IDCANCEL); }, IDYES, "LOCAL\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        messages.yesNoAnswer = c.answer;
        WithWindow(*dialog, [&] {
            ConnectBlind(*dialog);
            const std::string wire = OnTheWire(Table(100000));
            // Read until all came, or the window has written its last (the port closed).
            std::atomic<bool> closed = false;
            auto received = std::async(std::launch::async, [&] {
                return far->ReceiveInChunks(wire.size() + std::strlen(c.next), 4096, std::chrono::milliseconds(100),
                                            std::chrono::seconds(30), [&] { return closed.load(); });
            });
            Paste(Table(100000));
            QTest::qWait(300);
            c.stop();
            closed = !dialog->m_port.IsOpen();
            EXPECT_EQ(dialog->m_port.IsOpen(), c.open);
            if (c.open) {
                ASSERT_TRUE(WaitUntil([&] { return dialog->m_port.Queued() == 0; }, 20000));
                TerminalBox()->setFocus();
                QTest::keyClick(TerminalBox(), Qt::Key_K);
            }
            EXPECT_EQ(dialog->m_port.Queued(), 0);

            const std::string got = received.get();
            ASSERT_TRUE(got.ends_with(c.next)) << got.substr(got.size() - std::min<std::size_t>(got.size(), 40));
            const std::string part = got.substr(0, got.size() - std::strlen(c.next));
            ASSERT_TRUE(wire.starts_with(part));
            EXPECT_TRUE(EndsAtALineEnd(wire, part.size())) << "whole lines, the last one ends at " << part.size();
            EXPECT_EQ(part.size() == wire.size(), c.whole);
            // The window that stays shows what went, and a stop says how much did not.
            if (c.answer == IDYES)
                return;
            const std::string shown = Transcript(*dialog);
            EXPECT_THAT(WithoutBanners(shown), EndsWith(part.substr(part.size() - 1000) + (c.open ? "k" : "\r\n")));
            if (!c.whole) {
                EXPECT_THAT(shown, EndsWith(NotSent(wire.size() - part.size(), wire.size(), "stopped by the operator") +
                                            "== Disconnected ==\r\n\r\n"));
            }
        });
    }
}

// Set points pasted to the simulated instrument, which stops reading for 2.2 s: the rest
// of the line under way goes first once it reads again, so the command the operator sends
// next is one the instrument executes, and it finds no error.
TEST(InstrumentStall, TheLineUnderWayGoesFirstAndTheNextCommandIsExecuted)
{
    MessageRecorder messages;
    auto instrument = StartInstrument(InstrumentOn(5));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        ClearReceivedLines(*instrument);
        std::string paste;
        while (paste.size() < 60000)
            paste += "LAS:LDI 150.0\r\n";
        instrument->PauseReading(std::chrono::milliseconds(2200));
        dialog.SendText(paste.c_str(), true);
        ASSERT_TRUE(WaitUntil(
            [&] { return Transcript(dialog).find("not sent: the instrument stopped reading") != CString::npos; }));
        ASSERT_TRUE(WaitUntil([&] { return dialog.m_port.Queued() == 0; }, 5000)) << "the rest of the line went";

        QWidget* box = Widget(dialog, IDC_COMMAND);
        box->setFocus();
        for (const char* command : {"LAS:LDI 33.0", "ERR?"}) {
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, command);
            QTest::keyClick(box, Qt::Key_Return);
        }
        ASSERT_TRUE(WaitUntil([&] { return Transcript(dialog).find("ERR?\r\n0,No error") != CString::npos; }));
        EXPECT_DOUBLE_EQ(instrument->LaserCurrentMilliamps(), 33.0);
        const std::string received = instrument->Received();
        ASSERT_THAT(received, EndsWith("LAS:LDI 150.0\r\nLAS:LDI 33.0\r\nERR?\r\n"));
        const std::string part = received.substr(0, received.size() - 20);
        EXPECT_TRUE(paste.starts_with(part) && part.size() % 15 == 0) << "whole lines of the paste";
    });
}

// Exit answered Yes while a paste goes out at 9600 baud's pace: the line being sent
// finishes, and the last line the instrument receives is LOCAL, on a line of its own.
// Esc answered No, the paste goes on, whole.
TEST(Exit, DuringAPasteLocalIsTheLastLineAndNoLeavesThePasteGoing)
{
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        MessageRecorder messages;
        messages.yesNoAnswer = answer;
        SimOptions options = InstrumentOn(5);
        options.readBytesPerSecond = 9600;
        auto instrument = StartInstrument(options);
        std::string paste;
        for (int i = 0; paste.size() < 40000; ++i)
            paste += "CAL:PT " + std::to_string(i) + "," + std::to_string(20 + i % 10) + ".25\r\n";
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            Click(dialog, IDC_CONNECT);
            ASSERT_TRUE(dialog.m_port.IsOpen());
            ClearReceivedLines(*instrument);
            dialog.SendText(paste.c_str(), true);
            QTest::qWait(300);
            // Yes by the Exit button, No to Esc in the transcript.
            if (answer == IDYES) {
                Click(dialog, IDCANCEL);
            } else {
                Widget(dialog, IDC_TERMINAL)->setFocus();
                QTest::keyClick(Widget(dialog, IDC_TERMINAL), Qt::Key_Escape);
                EXPECT_EQ(messages.Texts(), std::vector<std::string> {kQuestion});
            }
            if (answer == IDNO) {
                EXPECT_TRUE(dialog.m_port.IsOpen());
                ASSERT_TRUE(WaitUntil([&] { return dialog.m_port.Queued() == 0; }, 10000));
                dialog.EndDialog(IDOK);
            }
        });
        if (answer == IDNO) {
            EXPECT_TRUE(instrument->WaitForReceived(paste.substr(paste.size() - 20), std::chrono::seconds(10)));
            EXPECT_TRUE(instrument->Received() == paste) << "the paste, whole, and nothing else";
            continue;
        }
        ASSERT_TRUE(instrument->WaitForReceived("LOCAL\r\n", std::chrono::seconds(10)));
        const std::string received = instrument->Received();
        ASSERT_THAT(received, EndsWith("\nLOCAL\r\n"));
        const std::string part = received.substr(0, received.size() - 7);
        EXPECT_TRUE(paste.starts_with(part)) << "a part of the paste, in whole lines, then LOCAL";
        EXPECT_LT(part.size(), paste.size());
        EXPECT_FALSE(instrument->IsRemote());
    }
}

}  // namespace
