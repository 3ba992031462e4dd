// The serial channel against pseudo-terminals: opening, line settings, raw bytes both
// ways, line reading with its time-outs, and a far side that vanishes.

#include "link/outside_text.h"
#include "link/port_failure.h"
#include "link/serial_port.h"
#include "platform/serial/com_names.h"
#include "platform/serial/device_access.h"
#include "tests/support/pty_pair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBaud = 38400;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// A scratch folder of the test's own, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/halvex-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

class SerialPortTest : public ::testing::Test {
protected:
    PtyPair far;
    CSerialPort port;

    void OpenPort(int baud = kBaud) { ASSERT_TRUE(port.OpenDevice(far.DevicePath().c_str(), baud)); }
};

// --- Opening ---

// What the trace says: the call that failed, the device and the cause.
std::string FailureTrace(const std::string& operation, const std::string& path, const std::string& cause)
{
    return operation + " " + path + ": " + cause + "\r\n";
}

struct OpenFailureCase {
    const char* name;
    fs::path (*make)(const fs::path& scratch);
    const char* operation;
    const char* cause;
    const char* explained;  // for the operator, after the device's path
};

constexpr char kGone[] = ": the device is gone; the adapter may have been pulled out.";
constexpr char kNotSerial[] = ": it is not a serial port.";

const OpenFailureCase kOpenFailures[] = {
    {"missing path", [](const fs::path& s) { return s / "nothing"; }, "open", "No such file or directory", kGone},
    {"regular file",
     [](const fs::path& s) {
         std::ofstream(s / "file") << "not a device";
         return s / "file";
     },
     "isatty", "not a terminal device", kNotSerial},
    {"folder", [](const fs::path& s) { return s; }, "open", "Is a directory", ": open failed (Is a directory)."},
    {"fifo",
     [](const fs::path& s) {
         mkfifo((s / "fifo").c_str(), 0600);
         return s / "fifo";
     },
     "isatty", "not a terminal device", kNotSerial},
    {"dangling link",
     [](const fs::path& s) {
         fs::create_symlink(s / "gone", s / "link");
         return s / "link";
     },
     "open", "No such file or directory", kGone},
    {"not a terminal device", [](const fs::path&) { return fs::path("/dev/null"); }, "isatty", "not a terminal device",
     kNotSerial},
};

TEST(SerialPortOpen, FailsOnWhatIsNoSerialDeviceLeavesNothingOpenAndTracesWhy)
{
    ScratchFolder scratch;
    for (const auto& failure : kOpenFailures) {
        SCOPED_TRACE(failure.name);
        const fs::path path = failure.make(scratch.Path());
        const int before = OpenDescriptorCount();
        CSerialPort port;
        port.m_bTrace = true;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(port.OpenDevice(path.c_str(), kBaud));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), FailureTrace(failure.operation, path, failure.cause));
        EXPECT_EQ(ExplainPortFailure(port.GetLastFailure()), path.string() + failure.explained);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(OpenDescriptorCount(), before);
    }
}

// Root passes the tty's exclusive flag, so for root it is the lock that turns it away.
TEST_F(SerialPortTest, ADeviceHeldByAnotherOpenerCannotBeOpenedUntilReleased)
{
    OpenPort();
    const int before = OpenDescriptorCount();
    CSerialPort second;
    second.m_bTrace = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(second.OpenDevice(far.DevicePath().c_str(), kBaud));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              FailureTrace(geteuid() == 0 ? "flock" : "open", far.DevicePath(), "in use by another program"));
    EXPECT_EQ(OpenDescriptorCount(), before);

    second.m_bTrace = false;
    port.Close();
    EXPECT_TRUE(second.OpenDevice(far.DevicePath().c_str(), kBaud));
}

// A speed no driver takes fails while configuring; the trace names the call.
TEST_F(SerialPortTest, ALineThatCannotBeConfiguredFailsTheOpenAndTracesWhy)
{
    const int before = OpenDescriptorCount();
    port.m_bTrace = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(port.OpenDevice(far.DevicePath().c_str(), 0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              FailureTrace("ioctl(TCSETS2)", far.DevicePath(), "Invalid argument"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), before);
    port.m_bTrace = false;
    OpenPort();
}

// Root passes both permission bits and the tty's exclusive flag, so these cases run in a
// child that has become an ordinary user. The child traces, and its trace must say why.
TEST_F(SerialPortTest, AnOrdinaryUserIsTurnedAwayByPermissionAndByExclusiveUseButNotAfterClose)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    constexpr uid_t kNobody = 65534;
    // The child traces, and says to the operator why, on standard error.
    const auto openAsNobody = [&](const char* cause, const ::testing::Matcher<const std::string&>& explained) {
        EXPECT_EXIT(
            {
                if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    std::_Exit(3);
                const int before = OpenDescriptorCount();
                CSerialPort other;
                other.m_bTrace = true;
                const bool opened = other.OpenDevice(far.DevicePath().c_str(), kBaud);
                std::fputs(ExplainPortFailure(other.GetLastFailure()).c_str(), stderr);
                other.Close();
                std::_Exit(OpenDescriptorCount() != before ? 2 : opened ? 1 : 0);
            },
            ::testing::ExitedWithCode(0),
            ::testing::AllOf(::testing::HasSubstr(FailureTrace("open", far.DevicePath(), cause)), explained));
    };
    const auto opensAsNobody = [&] {
        EXPECT_EXIT(
            {
                if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    std::_Exit(3);
                CSerialPort other;
                std::_Exit(other.OpenDevice(far.DevicePath().c_str(), kBaud) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    };

    chmod(far.DevicePath().c_str(), 0600);
    {
        SCOPED_TRACE("no permission, and no group that would give it");
        openAsNobody(
            "Permission denied",
            ::testing::EndsWith(far.DevicePath() + ": you may not open it. Ask for read and write access to it."));
    }
    if (const group* dialout = getgrnam("dialout")) {
        SCOPED_TRACE("no permission, but its group would give it");
        ASSERT_EQ(chown(far.DevicePath().c_str(), 0, dialout->gr_gid), 0);
        chmod(far.DevicePath().c_str(), 0660);
        openAsNobody("Permission denied",
                     ::testing::EndsWith(far.DevicePath() + ": you may not open it. To be allowed, join the group "
                                                            "\"dialout\" (sudo usermod -aG dialout $USER) and log "
                                                            "in again."));
    }
    chmod(far.DevicePath().c_str(), 0666);
    OpenPort();
    {
        SCOPED_TRACE("held exclusively");
        // Whether it may see who (root) holds it depends on the kernel's rules for /proc.
        openAsNobody("in use by another program",
                     ::testing::ContainsRegex(far.DevicePath() + ": another program holds it( \\(halvex-tests, pid " +
                                              std::to_string(getpid()) + "\\))?\\.$"));
    }
    port.Close();
    {
        SCOPED_TRACE("released");
        opensAsNobody();
    }
}

// --- What the operator is told of names from outside ---

// Names anyone may choose - of processes, groups, device paths - are shown as they are:
// markup stays text (the box and the tooltip show it so), and nothing may steer, hide or
// reorder the text around it; a suggested command quotes the group, or leaves it out.
TEST(OutsideText, HostileNamesAreShownAsTheyAreAndQuotedForTheShell)
{
    struct Case {
        const char* name;
        std::string outside;
        std::string shown;
        std::string shellWord;  // empty: no command is suggested
    };
    const std::string longName(500, 'x');
    std::string overrides, overridesShown;  // 30 overrides; 20 escapes fill the width
    for (int i = 0; i < 30; ++i)
        overrides += "\u202E";
    for (int i = 0; i < 20; ++i)
        overridesShown += "\\u202E";
    overridesShown += "\u2026";
    const Case cases[] = {
        {"plain", "dialout", "dialout", "dialout"},
        {"markup", "<b>lab</b>", "<b>lab</b>", "'<b>lab</b>'"},
        {"an unclosed comment", "x</b><!--", "x</b><!--", "'x</b><!--'"},
        {"shell characters", "lab;touch${IFS}$HOME/PWNED", "lab;touch${IFS}$HOME/PWNED",
         "'lab;touch${IFS}$HOME/PWNED'"},
        {"a quote", "lab'x", "lab'x", ""},
        {"an option", "-rf", "-rf", ""},
        {"right-to-left override", "\u202Eevil", "\\u202Eevil", ""},
        {"isolates and marks", "a\u2066b\u2069\u200Fc", "a\\u2066b\\u2069\\u200Fc", ""},
        {"newline and tab", "two\nlines\tx", "two\\u000Alines\\u0009x", ""},
        {"not UTF-8", "bad\xFF", "bad\\xFF", ""},
        {"500 characters", longName, std::string(kShownTextMost, 'x') + "\u2026", ""},
        {"fillers and selectors", "\u3164x\uFE0F", "\\u3164x\\uFE0F", ""},
        {"escapes count as shown", overrides, overridesShown, ""},
        {"an expansion in some shells", "=ls", "=ls", "'=ls'"},
        {"other scripts", "Gruppe-\u00E4\u00F6", "Gruppe-\u00E4\u00F6", "'Gruppe-\u00E4\u00F6'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownText(c.outside), c.shown);
        EXPECT_EQ(ShellWord(c.outside), c.shellWord);
        EXPECT_EQ(PermissionHint(c.outside),
                  "To be allowed, join the group \"" + c.shown + "\"" +
                      (c.shellWord.empty() ? "" : " (sudo usermod -aG " + c.shellWord + " $USER)") +
                      " and log in again.");
    }
}

// Holders by any name: shown as they are, a handful at most. Children of this test hold
// the device, one named like markup that would hide the rest of the line.
TEST_F(SerialPortTest, ManyHoldersAreListedAFewAtMostWhateverTheirNames)
{
    constexpr int kHolders = 300;
    OpenPort();
    std::vector<pid_t> children;
    for (int i = 0; i < kHolders; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_NAME, i == 0 ? "<b>x</b><!--" : "holder", 0, 0, 0);
            pause();
            std::_Exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    // Each child has named itself before it is counted.
    const auto named = [&] {
        std::string comm;
        std::getline(std::ifstream("/proc/" + std::to_string(children.back()) + "/comm"), comm);
        return comm == "holder";
    };
    for (int i = 0; i < 200 && !named(); ++i)
        std::this_thread::sleep_for(milliseconds(10));
    const platform::DeviceHolders holders = platform::FindDeviceHolders(far.DevicePath());
    // A search out of time says so rather than pass for a whole one.
    EXPECT_FALSE(platform::FindDeviceHolders(far.DevicePath(), milliseconds(0)).complete);

    CSerialPort other;
    EXPECT_FALSE(other.OpenDevice(far.DevicePath().c_str(), kBaud));
    const std::string explained = ExplainPortFailure(other.GetLastFailure());
    for (const pid_t child : children)
        kill(child, SIGKILL);
    for (const pid_t child : children)
        waitpid(child, nullptr, 0);

    ASSERT_TRUE(holders.complete);
    ASSERT_EQ(holders.found.size(), static_cast<std::size_t>(kHolders));
    std::string listed = "<b>x</b><!--, pid " + std::to_string(children[0]);
    for (int i = 1; i < 5; ++i)
        listed += "; holder, pid " + std::to_string(children[i]);
    EXPECT_EQ(explained, far.DevicePath() + ": another program holds it (" + listed + " \u2026 and " +
                             std::to_string(kHolders - 5) + " more).");
}

// One process holds a directory open on a filesystem that never answers: looking at
// what that descriptor names would wait as long as the filesystem does. The search
// compares names only, and still finds the device's holder.
TEST_F(SerialPortTest, TheHolderSearchNeverWaitsOnAHungFilesystem)
{
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root and /dev/fuse to mount a filesystem that never answers";
    OpenPort();
    int ready[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    const pid_t hung = fork();
    if (hung == 0) {
        // In a mount namespace of its own, which goes with it.
        char folder[] = "/tmp/halvex-hung-XXXXXX";
        const int fuse = open("/dev/fuse", O_RDWR);
        char options[128] = {};
        std::snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0", fuse);
        const bool mounted =
            fuse >= 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mkdtemp(folder) != nullptr && mount("halvex-hung", folder, "fuse", MS_NOSUID | MS_NODEV, options) == 0;
        // Held by path only: opening it for real would wait for the filesystem too.
        const bool held = mounted && open(folder, O_PATH) >= 0;
        const char answer = held ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = write(ready[1], &answer, 1);
        pause();
        std::_Exit(0);
    }
    ASSERT_GT(hung, 0);
    close(ready[1]);
    char answer = 'n';
    [[maybe_unused]] const ssize_t heard = read(ready[0], &answer, 1);
    close(ready[0]);
    if (answer != 'y') {
        kill(hung, SIGKILL);
        waitpid(hung, nullptr, 0);
        GTEST_SKIP() << "could not mount a filesystem of its own here";
    }
    // A holder of the device to find beyond the hung one.
    const pid_t holder = fork();
    if (holder == 0) {
        pause();
        std::_Exit(0);
    }
    auto search = std::async(std::launch::async, [&] { return platform::FindDeviceHolders(far.DevicePath()); });
    const bool answered = search.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Its end aborts the filesystem, which frees a search that waited on it.
    kill(hung, SIGKILL);
    kill(holder, SIGKILL);
    waitpid(hung, nullptr, 0);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(answered) << "the search waited on the hung filesystem";
    // Both children hold the device: they were forked with it open.
    const platform::DeviceHolders found = search.get();
    EXPECT_TRUE(found.complete);
    std::vector<int> pids;
    for (const auto& process : found.found)
        pids.push_back(process.pid);
    EXPECT_THAT(pids, ::testing::UnorderedElementsAre(hung, holder));
}

TEST_F(SerialPortTest, OpenOnAnOpenChannelKeepsItsSpeed)
{
    OpenPort(38400);
    EXPECT_TRUE(port.OpenDevice(far.DevicePath().c_str(), 9600));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(far.LineSpeed(), 38400);

    port.Close();
    OpenPort(9600);
    EXPECT_EQ(far.LineSpeed(), 9600);
}

TEST(SerialPortByNumber, OpensWhatTheComNameStandsFor)
{
    PtyPair far;
    ScratchFolder ports;
    fs::create_symlink(far.DevicePath(), ports.Path() / "COM4");
    // The ports folder alone: the machine's own devices are never detected here.
    platform::SetProgramPorts({.variable = "SERIAL_TEST_PORTS"});
    setenv("SERIAL_TEST_PORTS", ports.Path().c_str(), 1);

    CSerialPort port;
    EXPECT_FALSE(port.Open(5, kBaud));
    EXPECT_TRUE(port.Open(4, kBaud));
    EXPECT_EQ(port.m_nPort, 4);
    port.Write("x");
    EXPECT_EQ(far.Receive(1), "x");
    port.Close();
    EXPECT_EQ(port.m_nPort, 0);
    unsetenv("SERIAL_TEST_PORTS");
    platform::SetProgramPorts({});
}

// --- Line settings ---

class SerialPortSpeedTest : public SerialPortTest, public ::testing::WithParamInterface<int> {};

TEST_P(SerialPortSpeedTest, FarSideSeesRaw8N1WithoutFlowControlAtTheSpeed)
{
    OpenPort(GetParam());
    EXPECT_EQ(far.LineSpeed(), GetParam());

    const termios line = far.LineSettings();
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD | HUPCL), static_cast<tcflag_t>(CLOCAL | CREAD | HUPCL));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_cc[VMIN], 1);
    EXPECT_EQ(line.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SerialPortSpeedTest, ::testing::Values(9600, 38400, 115200, 250000));

TEST_F(SerialPortTest, ControlBytesCrossUnchangedBothWays)
{
    const std::string bytes("\r\n\0\x11\x13\xff", 6);
    OpenPort();

    EXPECT_EQ(port.Write(bytes.data(), static_cast<int>(bytes.size())), 6);
    EXPECT_EQ(far.Receive(bytes.size()), bytes);

    far.Send(bytes);
    ASSERT_TRUE(far.WaitForInput(6));
    char buffer[16] = {};
    ASSERT_EQ(port.Read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), bytes);
}

// --- Writing ---

TEST_F(SerialPortTest, WritesOnAClosedChannelSendNothing)
{
    EXPECT_EQ(port.Write("TERMINAL OFF\r\n"), 0);
    EXPECT_FALSE(port.WriteByte('A'));

    OpenPort();
    port.Close();
    EXPECT_EQ(port.Write("LOCAL\r\n"), 0);
    EXPECT_FALSE(port.WriteByte('A'));
    EXPECT_EQ(far.Receive(1, milliseconds(50)), "");
}

TEST_F(SerialPortTest, WritesTextUpToItsEndAndBytesByCount)
{
    OpenPort();
    EXPECT_EQ(port.Write("*IDN?\r\n"), 7);
    EXPECT_TRUE(port.WriteByte(0x08));
    EXPECT_EQ(port.Write("ab\0cd", 5), 5);
    EXPECT_EQ(port.Write("ab", 0), 0);
    EXPECT_EQ(far.Receive(13), std::string("*IDN?\r\n\bab\0cd", 13));
}

// An instrument that stops reading fills the driver's queue. A byte that then finds no
// room ends the write, so the far side sees a prefix of the text and never a command
// with a byte missing from its middle, and the caller is free after one wait, not one
// per byte left; the next write starts afresh.
TEST_F(SerialPortTest, AFarSideThatStopsReadingGetsAPrefixNeverATextWithAGap)
{
    OpenPort();
    std::string text;
    for (int i = 0; text.size() < (std::size_t {1} << 20); ++i)
        text += "LAS:LDI " + std::to_string(i) + ".00\r\n";

    port.m_bTrace = true;
    ::testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_EQ(port.Write(text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
    const long writeMs = ElapsedMs(start);
    const WriteOutcome paste = port.GetLastWrite();
    EXPECT_TRUE(port.WriteByte('x'));  // a typed key meets the full queue too
    const WriteOutcome key = port.GetLastWrite();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    port.m_bTrace = false;
    // All that went out, however slowly the far side is read; the next write below shows
    // that nothing else was queued.
    const std::string received = far.Receive(static_cast<std::size_t>(paste.sent), std::chrono::seconds(5));

    EXPECT_GE(writeMs, 1000) << "a second without room before it gives up";
    EXPECT_LT(writeMs, 5000) << "not a wait for each byte left";
    ASSERT_GT(received.size(), 0u);
    ASSERT_LT(received.size(), text.size());
    EXPECT_TRUE(text.starts_with(received));
    // What went out is told to the caller, for an echo that shows only that.
    EXPECT_EQ(paste.count, static_cast<int>(text.size()));
    EXPECT_EQ(paste.sent, static_cast<int>(received.size()));
    EXPECT_TRUE(paste.stalled);
    EXPECT_EQ(key.sent, 0);
    EXPECT_TRUE(key.stalled);
    EXPECT_THAT(trace, ::testing::EndsWith(std::to_string(text.size() - received.size()) + " of " +
                                           std::to_string(text.size()) + " bytes not sent.\r\n" +
                                           "1 of 1 bytes not sent.\r\n"));

    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Write("TEC:T?\r\n"), 8);
    EXPECT_EQ(far.Receive(8), "TEC:T?\r\n");
    EXPECT_EQ(port.GetLastWrite().sent, 8);
    EXPECT_FALSE(port.GetLastWrite().stalled);
}

// A slow line frees room in chunks with gaps (a USB adapter at 9600 baud: 64 bytes every
// 67 ms): the text goes out whole, however long it takes, and no stall is reported.
TEST_F(SerialPortTest, AFarSideThatReadsInChunksWithGapsGetsALongTextWhole)
{
    OpenPort();
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "TEC:T " + std::to_string(20 + i % 10) + ".0\r\n";
    auto received = std::async(std::launch::async, [&] {
        return far.ReceiveInChunks(text.size(), 8192, milliseconds(200), std::chrono::seconds(30));
    });
    EXPECT_EQ(port.Write(text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
    EXPECT_EQ(port.GetLastWrite().sent, static_cast<int>(text.size()));
    EXPECT_FALSE(port.GetLastWrite().stalled);
    EXPECT_TRUE(received.get() == text) << "every byte, in order";
}

// Queued output off the GUI thread's event loop goes out before Queue returns, under the
// same rule: whole to a far side that reads in chunks with gaps; to one that stops
// reading, a prefix, the rest dropped a second later but for the line under way, and
// that a second after, since nobody comes back to it. The listener hears every byte that
// went, in order, what was dropped, and the run's end once.
TEST_F(SerialPortTest, QueuedOutputWithoutAnEventLoopKeepsTheRule)
{
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read in chunks" : "not read");
        PtyPair line;
        CSerialPort queued;
        ASSERT_TRUE(queued.OpenDevice(line.DevicePath().c_str(), 38400));
        std::string text;
        for (int i = 0; text.size() < 60000; ++i)
            text += "CAL:PT " + std::to_string(i) + ",25.0\r\n";
        int told = 0;
        int dropped = 0;
        int ends = 0;
        std::vector<OutputEnd> why;
        queued.SetOutputListener([&](const OutputReport& report) {
            told += report.sent;
            dropped += report.dropped;
            if (report.dropped > 0)
                why.push_back(report.end);
            ends += report.idle ? 1 : 0;
        });
        auto received = std::async(std::launch::async, [&] {
            return reading ? line.ReceiveInChunks(text.size(), 8192, milliseconds(200), std::chrono::seconds(30))
                           : std::string();
        });
        const auto start = Clock::now();
        queued.Queue(text.data(), static_cast<int>(text.size()));
        const long queueMs = ElapsedMs(start);
        EXPECT_EQ(queued.Queued(), 0);
        EXPECT_EQ(ends, 1);
        const std::string arrived = reading ? received.get() : line.Receive(text.size(), milliseconds(500));
        EXPECT_EQ(told, static_cast<int>(arrived.size())) << "what was told is what arrived";
        EXPECT_EQ(told + dropped, static_cast<int>(text.size()));
        if (reading) {
            EXPECT_TRUE(arrived == text) << "every byte, in order";
            EXPECT_THAT(why, ::testing::IsEmpty());
        } else {
            EXPECT_THAT(why, ::testing::Each(OutputEnd::Stalled));
            EXPECT_GE(queueMs, 2000);
            EXPECT_TRUE(text.starts_with(arrived));
            EXPECT_LT(arrived.size(), text.size());
        }
    }
}

// Output its listener queues as a run ends (its last report) goes out as well: it starts
// a run of its own, which the turns that ended the last one go on with.
TEST_F(SerialPortTest, OutputQueuedAsARunEndsGoesOut)
{
    OpenPort();
    bool again = true;
    port.SetOutputListener([&](const OutputReport& report) {
        if (report.idle && std::exchange(again, false))
            port.Queue("B\r\n", 3);
    });
    port.Queue("A\r\n", 3);
    EXPECT_EQ(far.Receive(6), "A\r\nB\r\n");
    EXPECT_EQ(port.Queued(), 0);
}

// --- Reading ---

TEST_F(SerialPortTest, ReadTakesAtMostTheMaximumAndLeavesTheRestQueued)
{
    OpenPort();
    EXPECT_EQ(port.Read(nullptr, 127), 0);  // nothing waiting: the buffer is not touched

    far.Send("0123456789");
    ASSERT_TRUE(far.WaitForInput(10));
    char buffer[128] = {};
    ASSERT_EQ(port.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    ASSERT_EQ(port.Read(buffer, 127), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
}

TEST_F(SerialPortTest, ReadLineReturnsAtCrAndTheNextCallDropsTheLf)
{
    OpenPort();
    far.Send("ABC\r\n");
    ASSERT_TRUE(far.WaitForInput(5));

    const auto start = Clock::now();
    EXPECT_EQ(port.ReadLine(500), "ABC");
    EXPECT_LT(ElapsedMs(start), 400) << "waited for the time-out instead of the CR";

    far.Send("DEF\r");
    ASSERT_TRUE(far.WaitForInput(5));
    EXPECT_EQ(port.ReadLine(500), "DEF");
}

TEST_F(SerialPortTest, ALoneCrIsAnEmptyLineAtOnce)
{
    OpenPort();
    far.Send("\r");
    ASSERT_TRUE(far.WaitForInput(1));
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadLine(500), "");
    EXPECT_LT(ElapsedMs(start), 400);
}

TEST_F(SerialPortTest, AnLfEndsTheLineOnlyWhenAskedTo)
{
    OpenPort();
    far.Send("one\ntwo\r");
    ASSERT_TRUE(far.WaitForInput(8));
    EXPECT_EQ(port.ReadLine(500), "onetwo");

    port.m_bEndLineOnLf = true;
    far.Send("one\ntwo\r");
    ASSERT_TRUE(far.WaitForInput(8));
    EXPECT_EQ(port.ReadLine(500), "one");
    EXPECT_EQ(port.ReadLine(500), "two");
}

// A peer that keeps sending without a CR: the line ends once more than T ms have passed,
// with the bytes gathered; a peer sending nothing but LF must not hold the call either.
TEST_F(SerialPortTest, AStreamWithoutCrEndsAfterTheTimeOutWithItsBytes)
{
    struct Case {
        char byte;
        bool keepsBytes;
    };
    OpenPort();
    for (const Case c : {Case {'x', true}, Case {'\n', false}}) {
        SCOPED_TRACE(c.byte == '\n' ? "LF only" : "text");
        std::atomic<bool> stop {false};
        std::thread sender([&] {
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (!stop && Clock::now() < until) {
                far.Send(std::string(1, c.byte));
                std::this_thread::sleep_for(milliseconds(2));
            }
        });
        constexpr int kTimeout = 200;
        const auto start = Clock::now();
        const CString line = port.ReadLine(kTimeout);
        const long elapsed = ElapsedMs(start);
        stop = true;
        sender.join();

        EXPECT_GE(elapsed, kTimeout);
        EXPECT_LT(elapsed, 2000) << "the stream held the call";
        if (c.keepsBytes)
            EXPECT_THAT(line, ::testing::MatchesRegex("x+"));
        else
            EXPECT_EQ(line, "");
        port.Purge();
    }
}

TEST_F(SerialPortTest, ReadLineOnAClosedChannelWaitsItsTimeOut)
{
    auto start = Clock::now();
    EXPECT_EQ(port.ReadLine(150), "");
    EXPECT_GE(ElapsedMs(start), 150);

    start = Clock::now();
    EXPECT_EQ(port.ReadLine(0), "");
    EXPECT_LT(ElapsedMs(start), 100);
}

TEST_F(SerialPortTest, ReadLineWithoutTimeOutTakesWhatIsWaiting)
{
    OpenPort();
    far.Send("partial");
    ASSERT_TRUE(far.WaitForInput(7));
    EXPECT_EQ(port.ReadLine(0), "partial");
}

TEST_F(SerialPortTest, OpeningDiscardsWhatWasQueuedBefore)
{
    far.Send("stale bytes");
    ASSERT_TRUE(far.WaitForInput(11));
    OpenPort();
    char buffer[32];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
}

// --- A vanishing far side ---

// The trace names the call that met the vanished device, then the channel closes.
TEST_F(SerialPortTest, TheNextReadAfterTheFarSideVanishesClosesTheChannel)
{
    OpenPort();
    far.Vanish();
    port.m_bTrace = true;
    ::testing::internal::CaptureStderr();
    char buffer[128];
    EXPECT_EQ(port.Read(buffer, 127), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(buffer, 127), 0);
    EXPECT_EQ(port.Write("x"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              FailureTrace("read", far.DevicePath(), "hung up") + "COM port closed.\r\n");
}

TEST(SerialPortVanish, TheNextWriteAfterTheFarSideVanishesClosesTheChannelAndStillCounts)
{
    {
        PtyPair far;
        CSerialPort port;
        ASSERT_TRUE(port.OpenDevice(far.DevicePath().c_str(), kBaud));
        far.Vanish();
        port.m_bTrace = true;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(port.Write("LOCAL\r\n"), 7);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  FailureTrace("write", far.DevicePath(), "Input/output error") +
                      "COM port closed.\r\nSend: \r\n7 of 7 bytes not sent.\r\n");
    }
    {
        PtyPair far;
        CSerialPort port;
        ASSERT_TRUE(port.OpenDevice(far.DevicePath().c_str(), kBaud));
        far.Vanish();
        EXPECT_TRUE(port.WriteByte('A'));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(port.WriteByte('B'));
    }
}

// --- Trace ---

TEST_F(SerialPortTest, TraceTextsGoToTheDebugOutputOnlyWhenOn)
{
    ::testing::internal::CaptureStderr();
    OpenPort();
    port.Write("x");
    port.Close();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    port.m_bTrace = true;
    ::testing::internal::CaptureStderr();
    OpenPort();
    port.Write("*IDN?");
    far.Send("Halvex\r");
    ASSERT_TRUE(far.WaitForInput(7));
    port.ReadLine(500);
    port.Close();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              far.DevicePath() + " opened.\r\nSend: *IDN?\r\nReceive: Halvex\r\nCOM port closed.\r\n");
}

}  // namespace
