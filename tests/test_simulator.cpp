/*
 * Runs the simulated instrument in-process and talks to it over its pseudo-terminal as a real
 * terminal program would. A test adjusts the options, starts the simulator with its link and log
 * in a scratch folder, opens the published link at a chosen speed, and compares the bytes that
 * come back with the simulator's own counters, log and state. The options are handed over when the
 * simulator is built, so changes belong before the start, and a port can be opened only after it.
 * Reads are buffered on the terminal's side, which lets a test take a reply up to a given text and
 * leave the rest for the next check. Further tests cover the console commands, option parsing, the
 * default ports folder and text escapes, partly without a simulator.
 */
#include "platform/system/config_folder.h"
#include "sim/command_line.h"
#include "sim/sim_console.h"
#include "sim/simulator.h"
#include "sim/text_format.h"
#include "ui/version.h"

#include <gtest/gtest.h>

// The kernel's termios2 sets custom rates as a terminal does; it clashes with <termios.h>.
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds each wait for the simulator, so that a missing reply fails the test rather than hanging
// it.
constexpr auto kTimeout = 5s;
// Counts the CR and LF that end each streamed line.
constexpr std::size_t kLineLength = 64;
const std::string kIdentity = "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31";

// The terminal's side of the line, opened the way the terminal opens a port.
class CTestPort {
public:
    CTestPort(const fs::path& path, unsigned speed)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        // Reads the current settings first and changes only what raw 8N1 needs. Without this the
        // line discipline would translate CR and LF, echo input or hold it back until a line is
        // complete, and the byte-exact comparisons would fail.
        termios2 settings {};
        ::ioctl(m_fd, TCGETS2, &settings);
        settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
        // BOTHER tells the kernel to take the rates from c_ispeed and c_ospeed as plain numbers.
        // That is what allows 250000, which has no standard B constant; the old rate bits for both
        // directions must be cleared beforehand.
        settings.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
        settings.c_ispeed = speed;
        settings.c_ospeed = speed;
        // The chain stops at the first call that fails, so errno still names that cause when Open
        // reports it, and the port counts as ready only with the settings, the lock and the
        // exclusive flag all in place.
        m_configured = ::ioctl(m_fd, TCSETS2, &settings) == 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::ioctl(m_fd, TIOCEXCL) == 0;
    }

    // The exclusive flag belongs to the terminal device rather than to this descriptor, so it is
    // taken back before the close; several tests open a second port on the same device. The lock
    // goes with the descriptor.
    ~CTestPort()
    {
        if (m_fd < 0)
            return;
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }

    // The descriptor has one owner; a copy would close it a second time.
    CTestPort(const CTestPort&) = delete;
    CTestPort& operator=(const CTestPort&) = delete;

    bool IsReady() const { return m_fd >= 0 && m_configured; }
    int Fd() const { return m_fd; }

    // The descriptor does not block, so a full line gives a short count or an error, and that
    // fails here. The fatal assertion leaves only this method, and the calling test runs on.
    void Write(std::string_view bytes)
    {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Everything up to and including the needle; what came after stays for the next read.
    std::string ReadThrough(std::string_view needle)
    {
        std::size_t found = std::string::npos;
        // The search covers the whole buffer each time, so a needle split over two reads is still
        // found.
        FillUntil([&] { return (found = m_buffer.find(needle)) != std::string::npos; });
        if (found == std::string::npos) {
            ADD_FAILURE() << "no \"" << EscapeBytes(needle) << "\" in \"" << EscapeBytes(m_buffer) << "\"";
            // After a failure the gathered bytes are handed over and the buffer is emptied, so
            // they cannot match a later read.
            return std::exchange(m_buffer, {});
        }
        return Take(found + needle.size());
    }

    // Returns fewer bytes than asked for, with a failure recorded, if the time runs out; callers
    // that go on to check the content must check the size too.
    std::string ReadBytes(std::size_t count)
    {
        FillUntil([&] { return m_buffer.size() >= count; });
        EXPECT_GE(m_buffer.size(), count) << "the line went quiet";
        return Take(std::min(count, m_buffer.size()));
    }

private:
    // Tests the condition before the first poll, so bytes left over from an earlier read can
    // satisfy it without waiting. It returns nothing: callers find out for themselves whether the
    // condition was met.
    template <typename Done>
    void FillUntil(Done done)
    {
        // One deadline covers the whole call, so a line that keeps trickling cannot extend it.
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        std::string chunk(1 << 16, '\0');
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            pollfd ready {m_fd, POLLIN, 0};
            // Rounded up, because a remainder below one millisecond would become a zero time-out
            // and make the loop spin until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A time-out and an interrupted poll both go back to the loop condition, which decides
            // whether time is left.
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                continue;
            const ssize_t length = ::read(m_fd, chunk.data(), chunk.size());
            if (length > 0)
                m_buffer.append(chunk.data(), static_cast<std::size_t>(length));
            else if (length == 0 || errno != EAGAIN)
                return;
        }
    }

    std::string Take(std::size_t count)
    {
        std::string taken = m_buffer.substr(0, count);
        m_buffer.erase(0, count);
        return taken;
    }

    int m_fd;
    bool m_configured = false;
    // Bytes already read from the line that no caller has taken yet.
    std::string m_buffer;
};

class CSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters in place, so the pattern has to be a
        // modifiable string, and the folder is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "halvex-sim-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_options.portsFolder = m_folder / "ports";
        m_options.logFile = m_folder / "sim.log";
    }

    void TearDown() override
    {
        // The simulator goes first, while the folder with its link and log still exists.
        m_sim.reset();
        fs::remove_all(m_folder);
    }

    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. The
    // reference stays valid until TearDown or another Start.
    CSimulator& Start()
    {
        m_sim = std::make_unique<CSimulator>(m_options);
        std::string error;
        EXPECT_TRUE(m_sim->Start(&error)) << error;
        return *m_sim;
    }

    std::unique_ptr<CTestPort> Open(unsigned speed = 38400)
    {
        auto port = std::make_unique<CTestPort>(m_sim->LinkPath(), speed);
        EXPECT_TRUE(port->IsReady()) << std::strerror(errno);
        return port;
    }

    // Reads the file afresh at each call, so a test sees the log as it stands at that moment; a
    // file that cannot be read gives an empty string.
    std::string Log() const
    {
        std::ifstream file(m_options.logFile);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Queues a marker behind whatever the instrument has queued, and returns what came first.
    std::string ReadUpToMarker(CTestPort& port, std::string_view marker)
    {
        // The line keeps its order, so an empty result proves that nothing else was queued,
        // without waiting for a time-out. The marker must be a text that the expected output
        // cannot contain.
        m_sim->Send(std::string(marker));
        std::string before = port.ReadThrough(marker);
        before.resize(before.size() - marker.size());
        return before;
    }

    fs::path m_folder;
    SimOptions m_options;
    std::unique_ptr<CSimulator> m_sim;
};

void ExpectNumberedLines(const std::string& data, long count)
{
    ASSERT_EQ(data.size(), static_cast<std::size_t>(count) * kLineLength);
    char header[32];
    for (long i = 0; i < count; ++i) {
        const std::string_view line =
            std::string_view(data).substr(static_cast<std::size_t>(i) * kLineLength, kLineLength);
        std::snprintf(header, sizeof header, "L%010ld ", i + 1);
        ASSERT_EQ(line.substr(0, 12), header) << "line " << i + 1;
        ASSERT_EQ(line.substr(kLineLength - 2), "\r\n") << "line " << i + 1;
        // Between the header and the CR LF lie 64 - 14 = 50 filler characters, which must be
        // printable and not spaces.
        for (const char c : line.substr(12, kLineLength - 14))
            ASSERT_TRUE(c > ' ' && c <= '~') << "line " << i + 1;
    }
}

TEST_F(CSimulatorTest, PublishesTheLinkToItsDeviceAndRemovesItOnStop)
{
    CSimulator& sim = Start();
    const fs::path link = m_options.portsFolder / "COM1";
    EXPECT_EQ(sim.LinkPath(), link);
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), sim.DevicePath());
    EXPECT_EQ(sim.DevicePath().rfind("/dev/pts/", 0), 0u);
    sim.Stop();
    // Asks about the link itself. A plain exists would follow it, and a link left behind to a
    // vanished device would pass as removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(CSimulatorTest, ReplacesOnlyLinksAndRemovesOnlyItsOwn)
{
    const fs::path link = m_options.portsFolder / "COM1";
    fs::create_directories(m_options.portsFolder);
    std::ofstream(link) << "someone's file";
    // Built directly, because the fixture's Start expects success.
    CSimulator refused(m_options);
    std::string error;
    EXPECT_FALSE(refused.Start(&error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(link));

    fs::remove(link);
    // A dangling link, such as an earlier run could leave behind, may be replaced, unlike the
    // regular file above.
    fs::create_symlink("/dev/pts/stale", link);
    CSimulator& sim = Start();
    EXPECT_EQ(fs::read_symlink(link), sim.DevicePath());

    // Another instance took the name meanwhile: leave its link alone.
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    sim.Stop();
    EXPECT_EQ(fs::read_symlink(link), "/dev/null");
}

// What the terminal gets back for an identity query. Only an answered query also switches the
// instrument to remote.
enum class EReaction { Answers, Garbles, Silent };

struct SSpeedCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<int> speeds;
    bool anySpeed;
    bool garble;
    unsigned portSpeed;
    EReaction reaction;
};

class CLineSpeedTest : public CSimulatorTest, public ::testing::WithParamInterface<SSpeedCase> {};

TEST_P(CLineSpeedTest, ReactsToTheTerminalsSpeed)
{
    const SSpeedCase& param = GetParam();
    m_options.speeds = param.speeds;
    m_options.answerAnySpeed = param.anySpeed;
    m_options.garbleAtWrongSpeed = param.garble;
    CSimulator& sim = Start();
    const auto port = Open(param.portSpeed);
    port->Write("*IDN?\r");
    // The marker may be queued only once the command has been taken in, or it could arrive ahead
    // of the reply.
    ASSERT_TRUE(sim.WaitForReceived("*IDN?\r", kTimeout));
    EXPECT_EQ(sim.LineSpeed(), static_cast<int>(param.portSpeed));

    const std::string reply = ReadUpToMarker(*port, "#MARK#");
    switch (param.reaction) {
    case EReaction::Answers:
        // Searches rather than compares, since the echo of the command comes before the identity.
        EXPECT_NE(reply.find(kIdentity + "\r\n"), std::string::npos) << EscapeBytes(reply);
        EXPECT_TRUE(sim.IsRemote());
        break;
    case EReaction::Garbles:
        // Without this check an empty reply would pass the loop below.
        EXPECT_FALSE(reply.empty());
        for (const char c : reply)
            EXPECT_GE(static_cast<unsigned char>(c), 0x80) << EscapeBytes(reply);
        EXPECT_FALSE(sim.IsRemote());
        break;
    case EReaction::Silent:
        EXPECT_EQ(reply, "");
        EXPECT_FALSE(sim.IsRemote());
        break;
    }
}

// Must stay above the case table, which copies it: objects in one source file are initialised in
// the order of their definitions.
const std::vector<int> kDefaultSpeeds = SimOptions().speeds;

const SSpeedCase kSpeedCases[] = {
    {"Default9600", kDefaultSpeeds, false, true, 9600, EReaction::Answers},
    {"Default38400", kDefaultSpeeds, false, true, 38400, EReaction::Answers},
    {"Default115200", kDefaultSpeeds, false, true, 115200, EReaction::Answers},
    {"Default19200Garbles", kDefaultSpeeds, false, true, 19200, EReaction::Garbles},
    {"Default19200Silent", kDefaultSpeeds, false, false, 19200, EReaction::Silent},
    {"CustomRate", {250000}, false, true, 250000, EReaction::Answers},
    {"CustomRateOnly", {250000}, false, true, 38400, EReaction::Garbles},
    {"NoSpeedAtAll", {}, false, true, 38400, EReaction::Garbles},
    {"AnySpeed", {}, true, true, 19200, EReaction::Answers},
};

INSTANTIATE_TEST_SUITE_P(Speeds, CLineSpeedTest, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CSimulatorTest, LogsEachChunkWithTimeSpeedHexAndText)
{
    CSimulator& sim = Start();
    {
        // The inner scope closes this port before the next one opens, since a port holds the
        // device exclusively.
        const auto port = Open(19200);
        port->Write("*IDN?\r");
        ASSERT_TRUE(sim.WaitForReceived("*IDN?\r", kTimeout));
    }
    // Otherwise the command from the first port would satisfy the next wait at once, before the
    // second one had been read.
    sim.ClearReceived();
    const auto port = Open(38400);
    port->Write("*IDN?\r");
    ASSERT_TRUE(sim.WaitForReceived("*IDN?\r", kTimeout));

    const std::string log = Log();
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}  )";
    const auto has = [&](const std::string& line) {
        // The stamp in front and the line break behind make the pattern cover a whole log line,
        // not just part of one.
        return std::regex_search(log, std::regex("(^|\n)" + stamp + line + "\n"));
    };
    EXPECT_TRUE(has("plugged in: COM1 -> /dev/pts/\\d+ \\(link .*COM1\\)")) << log;
    EXPECT_TRUE(has("line speed 19200 baud: wrong speed, replying with garbage")) << log;
    EXPECT_TRUE(has(R"(19200 baud  rx 2a 49 44 4e 3f 0d  "\*IDN\?\\r")")) << log;
    EXPECT_TRUE(has("line speed 38400 baud: answering")) << log;
    EXPECT_TRUE(has(R"(38400 baud  rx 2a 49 44 4e 3f 0d  "\*IDN\?\\r")")) << log;
}

TEST_F(CSimulatorTest, UnplugHangsUpTheTerminalAndPlugBringsANewDevice)
{
    CSimulator& sim = Start();
    const fs::path link = sim.LinkPath();
    auto port = Open();
    port->Write("*IDN?\r");
    port->ReadThrough(kIdentity);

    sim.Unplug();
    EXPECT_FALSE(sim.IsPlugged());
    EXPECT_EQ(sim.DevicePath(), "");
    EXPECT_EQ(sim.LineSpeed(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    int pending = 0;
    // On a hung-up terminal this call fails with EIO, which shows the loss of the device without
    // reading any data.
    EXPECT_EQ(::ioctl(port->Fd(), FIONREAD, &pending), -1);
    EXPECT_EQ(errno, EIO);
    char byte = 0;
    const ssize_t length = ::read(port->Fd(), &byte, 1);
    EXPECT_TRUE(length == 0 || (length < 0 && errno == EIO)) << length << " " << std::strerror(errno);
    port.reset();

    std::string error;
    ASSERT_TRUE(sim.Plug(&error)) << error;
    EXPECT_TRUE(sim.IsPlugged());
    EXPECT_EQ(fs::read_symlink(link), sim.DevicePath());
    port = Open();
    port->Write("*IDN?\r");
    port->ReadThrough(kIdentity);

    const std::string received = sim.Received();
    // The first and last positions differ only if the command occurs at least twice, so the bytes
    // from before the unplug must still be there.
    EXPECT_NE(received.find("*IDN?\r"), received.rfind("*IDN?\r")) << "received bytes were lost across the cycle";
    const std::string log = Log();
    EXPECT_NE(log.find("unplugged: COM1"), std::string::npos) << log;
    EXPECT_NE(log.find("plugged in: COM1"), log.rfind("plugged in: COM1")) << log;
}

TEST_F(CSimulatorTest, UnplugIsPromptWhileAStreamFillsTheLine)
{
    CSimulator& sim = Start();
    const auto port = Open();
    // At 64 bytes a line this is 6.4 GB, far more than the line can hold, so the unplug has to cut
    // the stream short; the line count below confirms that it did.
    sim.Stream(100'000'000);
    // Nobody reads, so the line stays full; control requests must still go through.
    sim.Send("x");
    sim.Unplug();
    EXPECT_FALSE(sim.IsPlugged());
    EXPECT_LT(sim.StreamedLines(), 100'000'000);
}

TEST_F(CSimulatorTest, StreamsNumberedLinesCompleteAndInOrder)
{
    constexpr long kLines = 20'000;
    CSimulator& sim = Start();
    const auto port = Open(115200);
    sim.Stream(kLines);
    // That is 1,280,000 bytes within the five-second limit. A pseudo-terminal does not slow data
    // to its set speed; a real line at 115200 baud would need about 111 seconds.
    ExpectNumberedLines(port->ReadBytes(kLines * kLineLength), kLines);
    EXPECT_EQ(sim.StreamedLines(), kLines);

    port->Write("TERMINAL OFF\rSTREAM 100\r");
    port->ReadThrough("TERMINAL OFF");
    // The stream must begin directly behind the echoed TERMINAL OFF, so the STREAM command itself
    // may not be echoed.
    ExpectNumberedLines(port->ReadBytes(100 * kLineLength), 100);
    EXPECT_EQ(ReadUpToMarker(*port, "#END#"), "");
}

TEST_F(CSimulatorTest, PacedStreamSendsEachLineWhenItsTimeIsUp)
{
    constexpr long kLines = 8;
    constexpr auto kInterval = 40ms;
    CSimulator& sim = Start();
    const auto port = Open(115200);
    const auto start = std::chrono::steady_clock::now();
    // The rate is in bytes per second: 64 bytes every 0.04 s gives 1600.
    sim.StreamPaced(kLines, kLineLength / std::chrono::duration<double>(kInterval).count());
    std::string data;
    for (long line = 0; line < kLines; ++line) {
        data += port->ReadBytes(kLineLength);
        // Never ahead of the pace, however late the reader: a burst would break this.
        EXPECT_GE(std::chrono::steady_clock::now() - start, line * kInterval) << "line " << line + 1;
    }
    ExpectNumberedLines(data, kLines);
    EXPECT_EQ(ReadUpToMarker(*port, "#END#"), "");
    EXPECT_EQ(sim.StreamedLines(), kLines);
}

TEST_F(CSimulatorTest, ReceiveHookSeesEachChunkAsItIsRead)
{
    CSimulator& sim = Start();
    std::mutex mutex;
    std::string seen;
    std::vector<std::chrono::steady_clock::time_point> times;
    sim.SetReceiveHook([&](std::string_view chunk, std::chrono::steady_clock::time_point readAt) {
        // The lock allows the hook to run on another thread than the test.
        const std::lock_guard lock(mutex);
        seen.append(chunk);
        times.push_back(readAt);
    });
    const auto port = Open();
    const auto written = std::chrono::steady_clock::now();
    port->Write("*IDN?\r");
    port->ReadThrough(kIdentity);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(seen, "*IDN?\r");
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.front(), written);
}

// With a read rate it reads as a slow line frees room: 64 bytes at a time, on the rate's
// grid, so 1280 bytes at 6400 B/s take at least 190 ms.
TEST_F(CSimulatorTest, AReadRateReadsInSmallChunksAtThatPace)
{
    m_options.readBytesPerSecond = 6400;
    CSimulator& sim = Start();
    std::mutex mutex;
    std::vector<std::size_t> chunks;
    std::vector<std::chrono::steady_clock::time_point> times;
    sim.SetReceiveHook([&](std::string_view chunk, std::chrono::steady_clock::time_point readAt) {
        const std::lock_guard lock(mutex);
        chunks.push_back(chunk.size());
        times.push_back(readAt);
    });
    const auto port = Open();
    const std::string text(1280, 'x');
    port->Write(text);
    ASSERT_TRUE(sim.WaitForReceived(text, std::chrono::seconds(5)));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(chunks, std::vector<std::size_t>(20, 64));
    // At 6400 B/s a chunk of 64 bytes is due every 10 ms, and 20 chunks have 19 gaps, hence 190
    // ms; the limit leaves 5 ms for jitter in the time stamps.
    EXPECT_GE(times.back() - times.front(), std::chrono::milliseconds(185));
}

TEST_F(CSimulatorTest, StreamsAfterTheFirstErrorQueryOfEachConnection)
{
    constexpr long kLines = 50;
    m_options.streamAfterConnect = kLines;
    CSimulator& sim = Start();
    {
        const auto port = Open();
        port->Write("TERMINAL OFF\r");
        port->ReadThrough("TERMINAL OFF");
        port->Write("ERR?\r");
        EXPECT_EQ(port->ReadThrough("0,No error\r\n"), "0,No error\r\n");
        ExpectNumberedLines(port->ReadBytes(kLines * kLineLength), kLines);
        port->Write("ERR?\r");
        EXPECT_EQ(port->ReadThrough("0,No error\r\n"), "0,No error\r\n");
        // The second query on the same connection gets its reply but must not start another
        // stream.
        EXPECT_EQ(ReadUpToMarker(*port, "#END#"), "");
    }
    const auto port = Open();
    port->Write("ERR?\r");
    // The exact match also requires the echo, turned off on the first connection, to have stayed
    // off on this one.
    EXPECT_EQ(port->ReadThrough("0,No error\r\n"), "0,No error\r\n");
    ExpectNumberedLines(port->ReadBytes(kLines * kLineLength), kLines);
    // The counter runs on across connections: 50 lines for each of the two.
    EXPECT_EQ(sim.StreamedLines(), 2 * kLines);
}

TEST_F(CSimulatorTest, ChattersStatusLinesUntilTurnedOff)
{
    CSimulator& sim = Start();
    const auto port = Open();
    sim.SetChatter(true);
    const std::regex status(R"(T=\d+\.\d{3} I=\d+\.\d{2}\r\n)");
    for (int i = 0; i < 3; ++i) {
        const std::string line = port->ReadThrough("\r\n");
        EXPECT_TRUE(std::regex_match(line, status)) << EscapeBytes(line);
    }
    sim.SetChatter(false);
    // Status lines queued before the switch-off may still come ahead of the first marker, so any
    // number of whole ones is accepted. Behind it there must be none.
    const std::string rest = ReadUpToMarker(*port, "#1#");
    EXPECT_TRUE(std::regex_match(rest, std::regex(R"((T=\d+\.\d{3} I=\d+\.\d{2}\r\n)*)"))) << EscapeBytes(rest);
    EXPECT_EQ(ReadUpToMarker(*port, "#2#"), "");
}

TEST_F(CSimulatorTest, OutputWhileNoTerminalListensIsLost)
{
    CSimulator& sim = Start();
    sim.Send("stale\r\n");
    sim.Stream(10);
    const auto port = Open();
    port->Write("*IDN?\r");
    // The exact match shows that neither the text nor the ten lines sent before the port was
    // opened turned up in front of the echo.
    EXPECT_EQ(port->ReadThrough(kIdentity), "*IDN?\r\n" + kIdentity);
}

TEST_F(CSimulatorTest, ConsoleCommandsDriveTheSimulator)
{
    CSimulator& sim = Start();
    std::ostringstream out;
    std::ostringstream err;
    CSimConsole console(sim, out, err);
    const auto port = Open();

    // The input ends in the middle of a word: the console must run the finished line and keep
    // "sta" until the next call completes it to "status".
    EXPECT_TRUE(console.Feed("send A\\x42 \\r\\n\nsta"));
    EXPECT_EQ(port->ReadThrough("\n"), "AB \r\n");
    EXPECT_TRUE(console.Feed("tus\nsend \\q\nfly\n"));
    EXPECT_NE(out.str().find("COM1: /dev/pts/"), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("bad escape"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("unknown command 'fly'"), std::string::npos) << err.str();

    // A rate paces the stream; a rate that is not a positive number is refused.
    EXPECT_TRUE(console.Feed("stream 4 0\nstream 4 fast\nstream 4 100000\n"));
    ExpectNumberedLines(port->ReadBytes(4 * kLineLength), 4);
    // Four lines in total, so the two refused stream commands sent nothing.
    EXPECT_EQ(sim.StreamedLines(), 4);
    EXPECT_NE(err.str().find("may take a rate"), std::string::npos) << err.str();

    EXPECT_TRUE(console.Feed("replug 0\n"));
    EXPECT_FALSE(sim.IsPlugged());
    // Zero means the plug is due now, yet it happens only when OnTimer is called; -1 means that
    // none is pending.
    EXPECT_EQ(console.MillisecondsToPlug(), 0);
    console.OnTimer();
    EXPECT_TRUE(sim.IsPlugged());
    EXPECT_EQ(console.MillisecondsToPlug(), -1);
    EXPECT_NE(out.str().find("COM1 unplugged"), std::string::npos) << out.str();

    EXPECT_TRUE(console.Feed("unplug"));
    EXPECT_TRUE(sim.IsPlugged()) << "a line runs once it ends";
    // The end of input stands in for the missing line break and runs the waiting "unplug".
    EXPECT_TRUE(console.EndOfInput());
    EXPECT_FALSE(sim.IsPlugged());

    EXPECT_FALSE(console.Feed("plug\nquit\nunplug\n"));
    EXPECT_TRUE(sim.IsPlugged()) << "nothing after quit may run";
}

struct SSpeedListCase {
    const char* text;
    bool valid;
    // This and the flag below are compared only for valid texts.
    std::vector<int> speeds;
    bool anySpeed;
};

TEST(SpeedList, ParsesTheProgramsSpeedOption)
{
    const SSpeedListCase cases[] = {
        {"38400", true, {38400}, false},
        {"9600", true, {9600}, false},
        {"either", true, {9600, 38400}, false},
        {"any", true, {}, true},
        {"none", true, {}, false},
        {"9600,115200,250000", true, {9600, 115200, 250000}, false},
        {"9600,,38400", false, {}, false},
        {"9600,", false, {}, false},
        {"fast", false, {}, false},
        {"0", false, {}, false},
        {"", false, {}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text);
        SimOptions options;
        // Starts as true so that a plain list has to clear it; a parser that left it alone would
        // fail on "38400".
        options.answerAnySpeed = true;
        ASSERT_EQ(ParseSpeedList(item.text, options), item.valid);
        if (!item.valid)
            continue;
        EXPECT_EQ(options.speeds, item.speeds);
        EXPECT_EQ(options.answerAnySpeed, item.anySpeed);
    }
}

TEST(CommandLine, ReadsOptionsAndRejectsNonsense)
{
    std::string error;
    const auto parsed =
        ParseCommandLine({"--ports", "/tmp/p", "--com=3", "--speeds", "either", "--chatter", "--silent-at-wrong-speed",
                          "--stream-after-connect", "500", "--read-rate", "960"},
                         &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->options.portsFolder, "/tmp/p");
    EXPECT_EQ(parsed->options.comNumber, 3);
    EXPECT_EQ(parsed->options.speeds, (std::vector<int> {9600, 38400}));
    EXPECT_TRUE(parsed->options.chatter);
    EXPECT_FALSE(parsed->options.garbleAtWrongSpeed);
    EXPECT_EQ(parsed->options.streamAfterConnect, 500);
    EXPECT_EQ(parsed->options.readBytesPerSecond, 960);

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>> {{"--com", "0"},
                                                                                      {"--com"},
                                                                                      {"--speeds", "fast"},
                                                                                      {"--chatter=yes"},
                                                                                      {"--frobnicate"},
                                                                                      {"--read-rate", "0"}}) {
        EXPECT_FALSE(ParseCommandLine(bad, &error)) << bad.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, DefaultPortsFolderMatchesTheTerminals)
{
    // Copies the value, because the pointer from getenv may not survive a later setenv. An empty
    // optional records that the variable was not set, which differs from set but empty.
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return std::make_pair(name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    const auto saved = {keep(version::kPortsVariable), keep("XDG_CONFIG_HOME"), keep("HOME")};

    // The terminal's own answer, from the layer's rule.
    const auto terminals = [] { return platform::VendorConfigFolder(version::kCompanyName) / version::kPortsFolder; };
    ::setenv("HOME", "/home/op", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);
    ::unsetenv(version::kPortsVariable);
    // An empty XDG_CONFIG_HOME counts as unset, and so does the relative one tried next; both fall
    // back to .config under HOME.
    EXPECT_EQ(DefaultPortsFolder(), fs::path("/home/op/.config") / version::kCompanyName / version::kPortsFolder);
    EXPECT_EQ(DefaultPortsFolder(), terminals());
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(DefaultPortsFolder(), fs::path("/home/op/.config") / version::kCompanyName / version::kPortsFolder);
    EXPECT_EQ(DefaultPortsFolder(), terminals());
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(DefaultPortsFolder(), fs::path("/cfg") / version::kCompanyName / version::kPortsFolder);
    EXPECT_EQ(DefaultPortsFolder(), terminals());
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "relative/home", 1);
    EXPECT_EQ(DefaultPortsFolder(), std::nullopt);
    // Checked on the vendor folder itself, since appending the ports folder to an empty path would
    // give a relative path that is not empty.
    EXPECT_TRUE(platform::VendorConfigFolder(version::kCompanyName).empty());
    ::setenv(version::kPortsVariable, "/tmp/ports", 1);
    // The variable wins even here, where no configuration folder can be worked out.
    EXPECT_EQ(DefaultPortsFolder(), fs::path("/tmp/ports"));

    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

TEST(TextEscapes, SendUnderstandsCEscapes)
{
    EXPECT_EQ(UnescapeText(R"(*IDN?\r\n)"), "*IDN?\r\n");
    // The length is given because the expected text starts with a zero byte, which would otherwise
    // end it at once.
    EXPECT_EQ(UnescapeText(R"(\x00\xff\t\\\")"), std::string("\x00\xff\t\\\"", 5));
    // In turn: a lone backslash, an unknown letter, one hex digit where two are needed, and a
    // character that is no hex digit.
    for (const char* bad : {"\\", "\\q", "\\x4", "\\xg0"})
        EXPECT_FALSE(UnescapeText(bad)) << bad;
}

}  // namespace
