// The connection procedure through the real window against the simulated instrument:
// what the operator sees (transcript, messages, caption, "Send", focus) and what went
// over the line.

#include "link/serial_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/terminal_window.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kWakeUp[] = "\r\nTERMINAL OFF\r\n";
constexpr char kIdentityQuery[] = "*IDN?\r\n";

struct ConnectCase {
    const char* name;
    std::vector<int> speeds;  // where the instrument answers
    std::string identity;     // empty: the simulator's own
    int yesNoAnswer;
    bool chatter;
    // Expected:
    std::string banner;  // the transcript after the press
    std::vector<std::string> messages;
    bool connected;
    int lineSpeed;
    std::string received;  // what the instrument received, in order
};

const char kAsk[] = "Could not find an instrument connected to that COM port, connect anyway?";
const std::string kTwoSpeeds = std::string(kWakeUp) + kIdentityQuery + kWakeUp + kIdentityQuery;

const ConnectCase kConnectCases[] = {
    {"answers at 38400",
     {38400},
     "Halvex LDC-3908, SN 1",
     IDNO,
     false,
     "== Connected to Halvex LDC-3908, SN 1 ==\r\n",
     {},
     true,
     38400,
     std::string(kWakeUp) + kIdentityQuery + "ERR?\r\n"},
    {"answers only at 9600",
     {9600},
     "Quendal TC-200",
     IDNO,
     false,
     "== Connected to Quendal TC-200 ==\r\n",
     {},
     true,
     9600,
     kTwoSpeeds + "ERR?\r\n"},
    {"never answers, connect anyway",
     {},
     "",
     IDYES,
     false,
     "== Connected to unknown instrument. ==\r\n",
     {kAsk},
     true,
     38400,
     kTwoSpeeds + "ERR?\r\n"},
    {"never answers, do not connect", {}, "", IDNO, false, "", {kAsk}, false, 0, kTwoSpeeds},
    {"brand in another case", {38400, 9600}, "halvex ldc", IDNO, false, "", {kAsk}, false, 0, kTwoSpeeds},
    {"brand inside the reply",
     {38400},
     "ACME-Quendal-OEM",
     IDNO,
     false,
     "== Connected to ACME-Quendal-OEM ==\r\n",
     {},
     true,
     38400,
     std::string(kWakeUp) + kIdentityQuery + "ERR?\r\n"},
};

// The window's title, and what a screen reader calls the window, which must be the same.
std::string Title(CHalvexTermDlg& dialog)
{
    QWidget* window = WidgetOf(&dialog);
    const QString title = window->windowTitle();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name), title);
    return title.toStdString();
}

class ConnectionTest : public ::testing::Test {
protected:
    MessageRecorder messages;
};

TEST_F(ConnectionTest, IdentifiesOrAsksAsTheInstrumentAnswers)
{
    for (const auto& c : kConnectCases) {
        SCOPED_TRACE(c.name);
        SimOptions options = InstrumentOn(3);
        options.speeds = c.speeds;
        options.identity = c.identity;
        options.garbleAtWrongSpeed = false;
        auto instrument = StartInstrument(options);
        messages.shown.clear();
        messages.yesNoAnswer = c.yesNoAnswer;

        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            Click(dialog, IDC_CONNECT);

            EXPECT_EQ(Transcript(dialog), c.banner);
            EXPECT_EQ(messages.Texts(), c.messages);
            EXPECT_EQ(dialog.m_port.IsOpen(), c.connected);
            EXPECT_EQ(Caption(dialog, IDC_CONNECT), c.connected ? "Disconnect" : "Connect");
            EXPECT_EQ(dialog.GetDlgItem(IDOK)->IsWindowEnabled(), c.connected ? TRUE : FALSE);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(Title(dialog), c.connected
                                         ? "Halvex Terminal \u2014 COM3, " + std::to_string(c.lineSpeed) + " baud"
                                         : "Halvex Terminal");
            if (c.connected) {
                EXPECT_EQ(CWnd::GetFocus(), &dialog.m_edTerminal);
                EXPECT_EQ(instrument->LineSpeed(), c.lineSpeed);
            }
            EXPECT_TRUE(instrument->WaitForReceived(c.received, std::chrono::seconds(2)));
            EXPECT_EQ(instrument->Received(), c.received);
        });
    }
}

// Two instruments' windows are told apart by their titles, which name the port and the
// line's speed while connected, the fallback's and the blind choice's too, and only then.
TEST_F(ConnectionTest, TheTitleNamesThePortAndTheSpeedWhileConnected)
{
    struct TitleCase {
        const char* name;
        bool blind;
        const char* connected;
        std::function<void(CHalvexTermDlg&, CSimulator&)> end;
    };
    const TitleCase cases[] = {
        {"identified at the fallback speed, then Disconnect", false, "Halvex Terminal \u2014 COM3, 9600 baud",
         [](CHalvexTermDlg& dialog, CSimulator&) { Click(dialog, IDC_CONNECT); }},
        {"blind at 115200, then the link lost", true, "Halvex Terminal \u2014 COM3, 115200 baud",
         [](CHalvexTermDlg& dialog, CSimulator& instrument) {
             instrument.Unplug();
             ASSERT_TRUE(WaitUntil([&] { return !dialog.GetDlgItem(IDOK)->IsWindowEnabled(); }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options = InstrumentOn(3);
        options.speeds = {9600};
        auto instrument = StartInstrument(options);
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            EXPECT_EQ(Title(dialog), "Halvex Terminal");
            if (c.blind) {
                dialog.m_cbBaud.SetCurSel(2);
                ConnectBlind(dialog);
            } else {
                Click(dialog, IDC_CONNECT);
            }
            EXPECT_EQ(Title(dialog), c.connected);
            c.end(dialog, *instrument);
            EXPECT_EQ(Title(dialog), "Halvex Terminal");
        });
    }
}

// An instrument that keeps sending lines cannot hold the procedure: each drain ends
// (how many lines it takes is pinned below), so the procedure goes on to the fallback
// speed and the question. Only the second speed's wake-up is certain to reach the
// instrument: a pseudo-terminal keeps what its reader has not taken yet, and the
// reopen purges it, where a real line would have sent it long before.
TEST_F(ConnectionTest, AChattyInstrumentStillEndsEachDrain)
{
    SimOptions options = InstrumentOn(3);
    options.chatter = true;
    auto instrument = StartInstrument(options);
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        Click(dialog, IDC_CONNECT);
        // Both drains ended: the second wake-up went out, and the question came.
        EXPECT_THAT(messages.shown, ::testing::SizeIs(1));
        EXPECT_TRUE(instrument->WaitForReceived(std::string(kWakeUp) + kIdentityQuery, std::chrono::seconds(2)));
        EXPECT_EQ(Transcript(dialog), "");
    });
}

// The drain after the wake-up reads at most ten lines, each with 100 ms to come, and ends
// at the first read that brings nothing. The instrument here is played by hand and
// never answers: every line it sends names the brand, so whichever line the identity
// query reads shows in the banner and tells how many the drain took; the error query
// takes the next, and what is left (from the LF after the last CR read) stays queued
// for the poll to show.
TEST_F(ConnectionTest, TheDrainTakesAtMostTenLinesAndEndsAtTheFirstEmptyRead)
{
    const auto lines = [](int from, int to) {
        std::string text;
        for (int n = from; n <= to; ++n)
            text += "Halvex " + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
        return text;
    };
    const struct {
        const char* name;
        std::string atWakeUp;  // sent as soon as the wake-up starts to arrive
        std::string later;     // sent once the identity query came, or 900 ms passed (a drain that
                               // read on past the quiet line would still be reading)
        std::string transcript;
    } cases[] = {
        // Ten taken by the drain, the eleventh by the identity query, the twelfth by the
        // error query.
        {"thirteen lines at once", lines(1, 13), "", "== Connected to Halvex 11 ==\r\n\nHalvex 13\r\n"},
        {"an empty line", lines(1, 1) + "\r\n" + lines(2, 4), "", "== Connected to Halvex 02 ==\r\n\nHalvex 04\r\n"},
        // A drain that went on past the quiet read would take these too, long before its
        // ten reads are done.
        {"a pause after one line", lines(1, 1), lines(2, 4), "== Connected to Halvex 02 ==\r\n\nHalvex 04\r\n"},
    };
    const std::string sent = std::string(kWakeUp) + kIdentityQuery + "ERR?\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        PtyPair far;
        std::filesystem::remove(PortsFolder() / "COM3");
        std::filesystem::create_symlink(far.DevicePath(), PortsFolder() / "COM3");
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            std::string heard;
            // The procedure runs inside the press, so the instrument is played from a thread.
            std::thread instrument([&] {
                heard = far.Receive(1);
                far.Send(c.atWakeUp);
                if (!c.later.empty()) {
                    heard += far.Receive(std::strlen(kWakeUp) + std::strlen(kIdentityQuery) - heard.size(),
                                         std::chrono::milliseconds(900));
                    far.Send(c.later);
                }
            });
            Click(dialog, IDC_CONNECT);
            instrument.join();

            EXPECT_THAT(messages.shown, IsEmpty());
            EXPECT_TRUE(WaitUntil([&] { return Transcript(dialog) == c.transcript; })) << Transcript(dialog);
            EXPECT_EQ(heard + far.Receive(sent.size() - heard.size(), std::chrono::milliseconds(500)), sent);
        });
    }
}

TEST_F(ConnectionTest, BlindConnectOpensAtTheChosenSpeedAndSendsNothing)
{
    auto instrument = StartInstrument(InstrumentOn(3));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        Click(dialog, IDC_QUIET_DISCONNECT);  // the exchange back to the box must not run
        Click(dialog, IDC_BLIND_CONNECT);
        dialog.m_cbBaud.SetCurSel(2);
        Click(dialog, IDC_CONNECT);

        EXPECT_TRUE(dialog.m_port.IsOpen());
        EXPECT_EQ(instrument->LineSpeed(), 115200);
        EXPECT_EQ(Transcript(dialog), "== Blind connected ==\r\n");
        EXPECT_THAT(messages.shown, IsEmpty());
        EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_QUIET_DISCONNECT), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Disconnect");
        EXPECT_EQ(CWnd::GetFocus(), &dialog.m_edTerminal);

        // A press while connected disconnects at once and says nothing to the instrument.
        Click(dialog, IDC_CONNECT);
        EXPECT_FALSE(dialog.m_port.IsOpen());
        EXPECT_EQ(Transcript(dialog), "== Blind connected ==\r\n== Disconnected ==\r\n\r\n");
        EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
        EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
        EXPECT_THAT(messages.shown, IsEmpty());
    });
    EXPECT_EQ(instrument->Received(), "");
}

TEST_F(ConnectionTest, WithoutAPortChosenOnlyAsksForOneBlindOrNot)
{
    for (const bool blind : {false, true}) {
        SCOPED_TRACE(blind ? "blind" : "not blind");
        messages.shown.clear();
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            ASSERT_EQ(dialog.m_cbPort.GetCurSel(), 0);  // no port in the folder
            if (blind)
                Click(dialog, IDC_BLIND_CONNECT);
            Click(dialog, IDC_CONNECT);
            ASSERT_THAT(messages.shown, ::testing::SizeIs(1));
            EXPECT_EQ(messages.shown[0].text, "Please select a COM port first.");
            EXPECT_EQ(messages.shown[0].type, MB_OK);
            EXPECT_EQ(Transcript(dialog), "");
            EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
        });
    }
}

// Another program that holds a device as serial programs do, with an exclusive flock.
class OtherHolder {
public:
    explicit OtherHolder(const std::string& device)
    {
        // One process that holds it, so that killing it frees the device.
        m_process.start("python3", {"-c",
                                    "import fcntl, sys, time\n"
                                    "device = open(sys.argv[1])\n"
                                    "fcntl.flock(device, fcntl.LOCK_EX)\n"
                                    "time.sleep(60)\n",
                                    QString::fromStdString(device)});
        m_process.waitForStarted();
        // Held once our own lock is refused.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        // A try that gets the lock must give it back, or the holder would wait for us.
        EXPECT_TRUE(WaitUntil([&] { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::flock(fd, LOCK_UN) != 0; }));
        ::close(fd);
    }
    ~OtherHolder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Each failure box keeps its text and says, under it, which device the number names
// and what stood in the way; whatever way the procedure ends, the wait cursor ends too.
TEST_F(ConnectionTest, AFailureBoxSaysWhichDeviceAndWhy)
{
    const struct {
        const char* name;
        std::vector<int> speeds;  // where the instrument answers
        const char* box;
    } cases[] = {
        {"held by another program", {38400}, "Could not open COM port"},
        {"gone between the list and the press", {38400}, "Could not open COM port"},
        {"gone before the reopen at 9600", {9600}, "Could not reopen COM port"},
        {"gone while asked whether to connect anyway", {}, "Could not reopen COM port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        SimOptions options = InstrumentOn(3);
        options.speeds = c.speeds;
        options.garbleAtWrongSpeed = false;
        auto instrument = StartInstrument(options);
        const std::string device = instrument->DevicePath();
        const std::filesystem::path link = instrument->LinkPath();
        messages.shown.clear();
        messages.yesNoAnswer = IDYES;
        messages.whileOpen = [&] { instrument->Unplug(); };
        std::unique_ptr<OtherHolder> holder;
        if (name == "held by another program")
            holder = std::make_unique<OtherHolder>(device);
        // The first identity query goes unanswered at 38400; the adapter is pulled then.
        if (name == "gone before the reopen at 9600")
            instrument->SetReceiveHook([link](std::string_view chunk, auto) {
                if (chunk.find('?') != std::string_view::npos)
                    std::filesystem::remove(link);
            });

        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            if (name == "gone between the list and the press")
                instrument->Unplug();
            Click(dialog, IDC_CONNECT);

            ASSERT_FALSE(messages.shown.empty());
            const ShownMessage& shown = messages.shown.back();
            EXPECT_EQ(shown.text, c.box);
            EXPECT_EQ(shown.type, MB_OK);
            if (holder != nullptr)
                EXPECT_THAT(shown.details,
                            ::testing::AllOf(::testing::StartsWith("COM3 is " + device +
                                                                   ": another "
                                                                   "program holds it ("),
                                             ::testing::HasSubstr("python3, pid " + std::to_string(holder->Pid()))));
            else
                EXPECT_EQ(shown.details, "COM3 names no device now: the adapter may have been pulled out.");
            EXPECT_FALSE(dialog.m_port.IsOpen());
            EXPECT_EQ(Caption(dialog, IDC_CONNECT), "Connect");
            EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        });
        messages.whileOpen = nullptr;
    }
}

}  // namespace
