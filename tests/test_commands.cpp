// Command lines from the command box, and the ways out of the window.

#include "platform/edit/edit_model.h"
#include "platform/system/selection_stand_in.h"
#include "platform/window/win_app.h"
#include "tests/support/pty_pair.h"
#include "tests/support/terminal_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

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
        dialog.m_edCommand.Model()->GetSel(start, end);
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
    };
    const Case cases[] = {
        {"connected", true, false},
        {"disconnected", false, false},
        {"connected, exit question open", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AfxGetApp()->WriteProfileInt("Settings", "QuietDisconnect", 0);
        MessageRecorder messages;
        auto instrument = StartInstrument(InstrumentOn(5));
        CHalvexTermDlg dialog;
        const auto endSession = [&] { dialog.SendMessage(WM_ENDSESSION, TRUE, 0); };
        WithWindow(dialog, [&] {
            if (c.connected) {
                Click(dialog, IDC_CONNECT);
                ASSERT_TRUE(dialog.m_port.IsOpen());
            }
            Click(dialog, IDC_QUIET_DISCONNECT);
            ClearReceivedLines(*instrument);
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
            EXPECT_TRUE(instrument->WaitForReceived("LOCAL\r\n", std::chrono::seconds(2)));
        }
        EXPECT_EQ(instrument->Received(), c.connected ? "LOCAL\r\n" : "");
    }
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

// An instrument that stops reading: the window shows only what went out, then a banner
// that says how much did not; a key that did not go out is not shown as typed, and a run
// of them gets one banner.
TEST(NotSent, TheTranscriptShowsOnlyWhatWentOutAndSaysWhatDidNot)
{
    MessageRecorder messages;
    PtyPair far;  // read only when the test says so
    std::filesystem::create_symlink(far.DevicePath(), PortsFolder() / "COM6");
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        QWidget* transcript = Widget(dialog, IDC_TERMINAL);
        CString expected = Transcript(dialog);
        const auto banner = [](std::size_t notSent, std::size_t count) {
            return "== " + std::to_string(notSent) + " of " + std::to_string(count) +
                   " bytes not sent: the instrument stopped reading ==\r\n";
        };

        std::string paste;
        for (int i = 0; paste.size() < 200000; ++i)
            paste += "LAS:LDI " + std::to_string(i) + ".00\n";
        std::string pasted;  // as it goes out
        for (const char c : paste)
            pasted += c == '\n' ? std::string("\r\n") : std::string(1, c);
        QApplication::clipboard()->setText(QString::fromStdString(paste));
        transcript->setFocus();
        QTest::keyClick(transcript, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(transcript, Qt::Key_X);  // finds no room either
        Widget(dialog, IDC_COMMAND)->setFocus();
        QTest::keyClicks(Widget(dialog, IDC_COMMAND), "LAS:LDI 1.00");
        QTest::keyClick(Widget(dialog, IDC_COMMAND), Qt::Key_Return);

        // The banner says how much did not go; exactly the rest must have arrived, and the
        // key that follows below must be the next byte.
        const std::string shown = Transcript(dialog);
        const auto notSent = std::stoul(shown.substr(shown.find("== ", expected.size()) + 3));
        const std::string arrived = far.Receive(pasted.size() - notSent, std::chrono::seconds(5));
        ASSERT_GT(arrived.size(), 0u);
        ASSERT_LT(arrived.size(), 50000u) << "the transcript would have been trimmed";
        EXPECT_TRUE(pasted.starts_with(arrived)) << "nothing but a prefix of the paste arrived";
        expected += arrived + (arrived.ends_with('\n') ? "" : "\r\n") +
                    banner(pasted.size() - arrived.size(), pasted.size()) + banner(14, 14);
        EXPECT_EQ(Transcript(dialog), expected);

        // Room again: a key goes out and shows.
        transcript->setFocus();
        QTest::keyClick(transcript, Qt::Key_Y);
        EXPECT_EQ(far.Receive(1), "y");
        EXPECT_EQ(Transcript(dialog), expected += "y");

        // A stall met first by keys: one banner for the run of them, no echo.
        dialog.m_port.Write(pasted.c_str());
        QTest::keyClick(transcript, Qt::Key_Z);
        QTest::keyClick(transcript, Qt::Key_W);
        QTest::keyClick(transcript, Qt::Key_Backspace);  // erases nothing it did not echo
        EXPECT_EQ(Transcript(dialog), expected + "\r\n" + banner(1, 1));
        const std::string second = far.Receive(pasted.size(), std::chrono::milliseconds(300));
        EXPECT_TRUE(pasted.starts_with(second));
    });
}

// A slow line frees room in chunks, with gaps (a USB adapter at 9600 baud: 64 bytes every
// 67 ms): a long paste goes out whole, and no banner calls it a stall.
TEST(NotSent, ASlowLineTakesALongPasteWhole)
{
    MessageRecorder messages;
    PtyPair far;
    std::filesystem::create_symlink(far.DevicePath(), PortsFolder() / "COM6");
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        std::string paste;
        for (int i = 0; paste.size() < 100000; ++i)
            paste += "TEC:T " + std::to_string(20 + i % 10) + ".0\n";
        std::string wire;  // as it goes out
        for (const char c : paste)
            wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
        auto received = std::async(std::launch::async, [&] {
            return far.ReceiveInChunks(wire.size(), 8192, std::chrono::milliseconds(200), std::chrono::seconds(60));
        });
        QApplication::clipboard()->setText(QString::fromStdString(paste));
        QWidget* transcript = Widget(dialog, IDC_TERMINAL);
        transcript->setFocus();
        QTest::keyClick(transcript, Qt::Key_V, Qt::ControlModifier);

        EXPECT_TRUE(received.get() == wire) << "every byte, in order";
        EXPECT_THAT(Transcript(dialog), EndsWith(wire.substr(wire.size() - 1000)));
        EXPECT_EQ(Transcript(dialog).find("not sent"), CString::npos);
    });
}

}  // namespace
