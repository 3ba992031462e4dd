// The operator's output and its echo, without a window, a device or a clock: the queue's
// rules (where output is cut), and whole runs through a stand-in driver and instrument
// (a pseudo-terminal that says nothing of what it holds, a UART that says exactly, a USB
// driver that counts busy buffers), stopped every way there is.

#include "link/output_echo.h"
#include "link/output_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kLineRate = 3840;  // 38400 baud

// --- Where output is cut ---

// The bytes still queued after a cut, and what the cut says, for a text of which
// `handed` bytes went to the driver.
struct CutCase {
    const char* name;
    std::string text;
    int handed;
    std::string kept;  // stays first in line
    bool cut;
    bool lineStart;  // what was handed ends a line
};

TEST(OutgoingQueue, CutsOnlyAtALineEndOfTheText)
{
    const std::string longLine(20000, 'A');
    const CutCase cases[] = {
        {"nothing handed", "LAS:LDI 150.0\r\nLAS:LDI 150.0\r\n", 0, "", false, true},
        {"mid-line", "LAS:LDI 150.0\r\nLAS:LDI 150.0\r\n", 21, "I 150.0\r\n", false, false},
        {"after CR, before its LF", "LAS:LDI 150.0\r\nLAS:LDI 150.0\r\n", 14, "\n", false, true},
        {"after CR LF", "LAS:LDI 150.0\r\nLAS:LDI 150.0\r\n", 15, "", false, true},
        {"bare CR line ends", "A 1\rB 2\rC 3\r", 5, " 2\r", false, false},
        {"after a bare CR", "A 1\rB 2\rC 3\r", 4, "", false, true},
        {"bare LF line ends", "A 1\nB 2\n", 2, "1\n", false, false},
        {"a last line without its end", "A 1\r\nB 2", 6, " 2", false, false},
        {"a line longer than a few seconds carry", longLine + "\r\nB\r\n", 100, "", true, false},
        {"a line a few seconds carry", std::string(11000, 'A') + "\r\nB\r\n", 100, std::string(10900, 'A') + "\r\n",
         false, false},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        OutgoingQueue queue;
        queue.SetRate(kLineRate);
        const Clock::time_point now {};
        queue.Add(c.text, now);
        queue.HandedOver(c.handed, now);
        const QueueCut cut = queue.CutAfterLine(now);
        EXPECT_EQ(std::string(queue.Next(true)), c.kept);
        EXPECT_EQ(cut.dropped, static_cast<int>(c.text.size()) - c.handed - static_cast<int>(c.kept.size()));
        EXPECT_EQ(cut.cut, c.cut);
        EXPECT_EQ(queue.AtLineStart(), c.lineStart);
    }
}

// What has left, by what each kind of driver says it holds: a driver's word proves bytes
// gone only where it says less than was handed; a driver that counts whole buffers
// proves nothing until it says 0, but what it says falling is progress, not a stall.
TEST(OutgoingQueue, CountsBytesGoneByTheDriversWordAndNoFurther)
{
    struct Report {
        int held;
        int gone;
        bool progress;  // no stall a second on
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;  // 0.6 s apart
    };
    const Case cases[] = {
        {"a pseudo-terminal says 0", {{0, 960, true}}},
        {"a UART says what it holds", {{700, 260, true}, {700, 0, false}, {0, 700, true}}},
        {"a USB driver says 4 busy buffers, then 2, then none",
         {{40960, 0, false}, {20480, 0, true}, {20480, 0, false}, {0, 960, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutgoingQueue queue;
        queue.SetRate(kLineRate);
        Clock::time_point now {};
        queue.Add(std::string(2000, 'x'), now);
        queue.HandedOver(static_cast<int>(queue.Next().size()), now);
        EXPECT_EQ(queue.Unproven(), 960) << "a quarter second of the line's bytes";
        EXPECT_TRUE(queue.Next().empty()) << "the driver holds all it may";
        for (const Report& report : c.reports) {
            now += milliseconds(600);
            EXPECT_EQ(queue.DriverHolds(report.held, now), report.gone);
            EXPECT_EQ(queue.Stalled(now + milliseconds(999)), !report.progress);
        }
    }
}

// --- Whole runs ---

// A driver and the instrument behind it. The instrument reads `rate` bytes a second,
// from the driver's buffer, and may stop reading once it has received `pauseAt` bytes,
// for `pauseFor` (forever: never again). The time is the test's own.
class StandInLine : public OutputDriver {
public:
    enum class Kind { PseudoTerminal, Uart, CountingBuffers };

    StandInLine(Kind kind, int rate) : m_kind(kind), m_rate(rate) {}

    std::string received;  // what the instrument got, in order
    std::size_t pauseAt = std::numeric_limits<std::size_t>::max();
    Clock::duration pauseFor {};
    bool gone = false;  // the device was pulled: what the driver held is lost

    platform::SerialStatus Put(std::string_view bytes, int& put) override
    {
        put = 0;
        if (gone)
            return platform::SerialStatus::DeviceGone;
        if (m_kind == Kind::CountingBuffers) {
            // One write of up to 256 bytes fills one of 16 buffers.
            while (put < static_cast<int>(bytes.size()) && m_buffers.size() < 16) {
                const std::size_t piece = std::min<std::size_t>(256, bytes.size() - put);
                m_buffers.push_back(static_cast<int>(piece));
                m_held.append(bytes.substr(static_cast<std::size_t>(put), piece));
                put += static_cast<int>(piece);
            }
            return platform::SerialStatus::Ok;
        }
        const std::size_t capacity = m_kind == Kind::Uart ? 4095 : 20480;
        put = static_cast<int>(std::min(bytes.size(), capacity - m_held.size()));
        m_held.append(bytes.substr(0, static_cast<std::size_t>(put)));
        return platform::SerialStatus::Ok;
    }
    int Held() override
    {
        if (gone)
            return -1;  // a hung-up tty answers no question
        switch (m_kind) {
        case Kind::PseudoTerminal: return 0;
        case Kind::Uart: return static_cast<int>(m_held.size());
        case Kind::CountingBuffers: return static_cast<int>(m_buffers.size()) * 10240;
        }
        return 0;
    }
    void Discard() override
    {
        m_held.clear();
        m_buffers.clear();
    }
    void Wait(int ms, bool) override { Pass(milliseconds(std::max(ms, 1))); }
    Clock::time_point Now() override { return m_now; }

    // Time goes by: the instrument reads what it reads meanwhile.
    void Pass(Clock::duration time)
    {
        const auto end = m_now + time;
        while (m_now < end) {
            m_now += milliseconds(1);
            if (gone)
                continue;
            if (received.size() >= pauseAt && m_pausedSince == Clock::time_point::max())
                m_pausedSince = m_now;
            if (m_pausedSince != Clock::time_point::max()) {
                if (pauseFor == Clock::duration::max() || m_now - m_pausedSince < pauseFor)
                    continue;
                pauseAt = std::numeric_limits<std::size_t>::max();
                m_pausedSince = Clock::time_point::max();
            }
            m_credit += m_rate;
            while (m_credit >= 1000 && !m_held.empty() && received.size() < pauseAt) {
                m_credit -= 1000;
                received += m_held.front();
                m_held.erase(0, 1);
                if (!m_buffers.empty() && --m_buffers.front() == 0)
                    m_buffers.pop_front();
            }
            if (m_held.empty())
                m_credit = 0;
        }
    }
    // The instrument reads all the driver still holds (after the program is gone, too: a
    // pseudo-terminal's far side reads on).
    void ReadTheRest()
    {
        if (!gone)
            received += m_held;
        Discard();
    }

private:
    Kind m_kind;
    int m_rate;
    Clock::time_point m_now {};
    Clock::time_point m_pausedSince = Clock::time_point::max();
    std::string m_held;
    std::deque<int> m_buffers;  // bytes left in each busy buffer, oldest first
    int m_credit = 0;
};

// The transcript: the echo and, apart, the banners.
class StandInTranscript : public EchoTranscript {
public:
    std::string text;
    std::string echo;
    std::vector<std::string> banners;

    void Append(const CString& piece) override
    {
        static const std::regex banner("(\r\n)?(== .* ==)\r\n");
        std::smatch match;
        if (std::regex_match(piece, match, banner))
            banners.push_back(match[2]);
        else
            echo += piece;
        text += piece;
    }
    bool AtLineStart() const override { return text.empty() || text.back() == '\n' || text.back() == '\r'; }
    void EraseBackspace() override
    {
        text.resize(text.size() - 2);
        echo.resize(echo.size() - 2);
    }
};

// The window's part, as the window does it: output queued through the echo, the line
// driven turn by turn, and the ways out.
class Terminal {
public:
    explicit Terminal(StandInLine& line) : output(line), echo(transcript), m_line(line)
    {
        output.Start(kLineRate);
        output.SetListener([this](const OutputReport& report) { echo.OnReport(report, Ms()); });
    }

    StandInTranscript transcript;
    OutputLine output;
    OutputEcho echo;

    void Paste(const std::string& text) { Queue(echo.Text(text, true, Ms())); }
    void Type(char key) { Queue(echo.Key(static_cast<BYTE>(key), key == '\r' ? "\r\n" : std::string(1, key), true)); }
    // The event loop, for `time`: a turn whenever the line may take more.
    void Run(Clock::duration time)
    {
        const auto end = m_line.Now() + time;
        while (m_line.Now() < end) {
            const OutputLine::Next next = output.Running() ? output.Turn(true) : OutputLine::Next {true};
            m_line.Pass(milliseconds(next.over ? 20 : std::max(next.waitMs, 1)));
        }
    }
    void Disconnect()
    {
        output.Stop();
        output.Settle();
    }
    // LOCAL on a line of its own, written as the channel writes: while the line takes it.
    void Exit()
    {
        output.Stop();
        if (!output.AtLineStart())
            Write("\r\n");
        Write("LOCAL\r\n");
        output.Settle();
    }
    // The adapter pulled, seen as the window sees it: its next look before a read, then
    // the read that meets the hang-up (or, `atDisconnect`, the stop's first write).
    void PullTheAdapter(bool atDisconnect)
    {
        m_line.gone = true;
        if (atDisconnect) {
            Disconnect();
            return;
        }
        output.Look();
        output.Lose(OutputEnd::Lost, false);
    }
    // A reply, as the channel's read takes it: what has left is told first.
    void Receive(const std::string& reply)
    {
        if (output.Running())
            output.Look();
        transcript.Append(reply);
    }

private:
    void Queue(const std::string& bytes)
    {
        if (output.Add(bytes))
            output.Turn(true);
    }
    void Write(std::string_view bytes)
    {
        auto lastProgress = m_line.Now();
        while (!bytes.empty() && m_line.Now() - lastProgress < std::chrono::seconds(1)) {
            int put = 0;
            m_line.Put(bytes, put);
            output.Wrote(bytes.substr(0, static_cast<std::size_t>(put)));
            bytes.remove_prefix(static_cast<std::size_t>(put));
            if (put > 0)
                lastProgress = m_line.Now();
            m_line.Pass(milliseconds(1));
        }
    }
    DWORD Ms() const
    {
        return static_cast<DWORD>(std::chrono::duration_cast<milliseconds>(m_line.Now().time_since_epoch()).count());
    }

    StandInLine& m_line;
};

// A calibration table: whole lines, each ending CR LF.
std::string Table(std::size_t size)
{
    std::string table;
    for (int i = 0; table.size() < size; ++i)
        table += "LAS:LDI " + std::to_string(100 + i % 50) + ".0\r\n";
    return table;
}

// Whether `prefix` of `text` ends where a line of it ends (or is all or none of it).
bool EndsAtALineEnd(const std::string& text, std::size_t prefix)
{
    if (prefix == 0 || prefix == text.size())
        return true;
    const char last = text[prefix - 1];
    return last == '\n' || (last == '\r' && text[prefix] != '\n');
}

// "== 3 of 7 bytes not sent: ... ==": 3 and 7.
std::pair<int, int> NotSentCount(const std::string& banner)
{
    std::smatch match;
    static const std::regex count("== (\\d+) of (\\d+) bytes not sent.*");
    if (!std::regex_match(banner, match, count))
        return {-1, -1};
    return {std::stoi(match[1]), std::stoi(match[2])};
}

enum class Stop { None, Disconnect, Exit, PullAdapter, PullThenDisconnect };

struct RunCase {
    const char* name;
    std::string text;
    std::size_t pauseAt;       // the instrument stops reading after this many bytes
    Clock::duration pauseFor;  // for this long (max: for good)
    Stop stop;                 // how the operator ends it
    Clock::duration stopAt;    // when
    std::string after;         // a command line sent once the text ran into a stall, if any
    int rate = 1920;           // bytes a second the instrument reads
};

const char* KindName(StandInLine::Kind kind)
{
    switch (kind) {
    case StandInLine::Kind::PseudoTerminal: return "pseudo-terminal (says 0)";
    case StandInLine::Kind::Uart: return "UART (says exactly)";
    case StandInLine::Kind::CountingBuffers: return "USB (counts busy buffers)";
    }
    return "";
}

// What the instrument receives is whole lines of the text, LOCAL on a line of its own,
// a line cut short only where a banner says so and then ended before anything else; and
// the echo and the banners say exactly what it received.
TEST(OutputRun, TheInstrumentGetsWholeLinesAndTheTranscriptSaysExactlyWhat)
{
    const auto never = Clock::duration::max();
    const auto none = std::numeric_limits<std::size_t>::max();
    const std::string table = Table(30000);                // more than a pseudo-terminal takes
    const std::string oneLine = std::string(100000, 'A');  // longer than the line carries in 3 s
    const std::string command = "LAS:LDI 33.0\r\n";
    const RunCase cases[] = {
        {"the whole text", table, none, {}, Stop::None, {}, ""},
        {"a stall of 2.2 s, then a command", table, 4000, milliseconds(2200), Stop::None, {}, command},
        {"Disconnect mid-text", table, none, {}, Stop::Disconnect, milliseconds(1500), ""},
        {"Exit mid-text", table, none, {}, Stop::Exit, milliseconds(1500), ""},
        {"the adapter pulled mid-text", table, none, {}, Stop::PullAdapter, milliseconds(1500), ""},
        // Stopped mid-line, in what it reads and in what a pseudo-terminal takes.
        {"Exit while the instrument has stopped for good", table, 4003, never, Stop::Exit, milliseconds(4000), ""},
        {"Disconnect while the instrument has stopped for good", table, 4003, never, Stop::Disconnect,
         milliseconds(4000), ""},
        {"one long line, Exit in it", oneLine, none, {}, Stop::Exit, milliseconds(1500), ""},
        {"one long line, a stall in it, then a command", oneLine, 4000, milliseconds(2200), Stop::None, {}, command},
        {"a text ending mid-line, then Exit", "LAS:LDI 150.0\r\nTEC:T 2", none, {}, Stop::Exit, milliseconds(500), ""},
        {"the adapter pulled, found by Disconnect", table, none, {}, Stop::PullThenDisconnect, milliseconds(1500), ""},
        // Two bytes a second: no second goes by without one, so only the stop's own limit
        // ends the wait for the line being sent.
        {"Disconnect while the instrument reads 2 bytes a second",
         table,
         none,
         {},
         Stop::Disconnect,
         milliseconds(1500),
         "",
         2},
    };
    for (const auto kind :
         {StandInLine::Kind::PseudoTerminal, StandInLine::Kind::Uart, StandInLine::Kind::CountingBuffers}) {
        for (const RunCase& c : cases) {
            SCOPED_TRACE(std::string(KindName(kind)) + ", " + c.name);
            StandInLine line(kind, c.rate);
            line.pauseAt = c.pauseAt;
            line.pauseFor = c.pauseFor;
            Terminal terminal(line);
            terminal.Paste(c.text);
            if (!c.after.empty()) {
                // Once the stall is told and the instrument reads again.
                while ((terminal.transcript.banners.size() < 2 || line.received.size() <= c.pauseAt) &&
                       line.Now().time_since_epoch() < std::chrono::seconds(30))
                    terminal.Run(milliseconds(20));
                terminal.Paste(c.after);
            }
            terminal.Run(c.stop == Stop::None ? std::chrono::seconds(60) : c.stopAt);
            const auto stopped = line.Now();
            switch (c.stop) {
            case Stop::None: break;
            case Stop::Disconnect: terminal.Disconnect(); break;
            case Stop::Exit: terminal.Exit(); break;
            case Stop::PullAdapter: terminal.PullTheAdapter(false); break;
            case Stop::PullThenDisconnect: terminal.PullTheAdapter(true); break;
            }
            // A stop waits a few seconds at most, LOCAL and closing included.
            EXPECT_LE(line.Now() - stopped, std::chrono::seconds(8));
            EXPECT_FALSE(terminal.output.Running());
            // A pseudo-terminal's far side gets what it took whenever it reads; an
            // instrument stopped for good gets no more from a driver.
            if (c.pauseFor != never || kind == StandInLine::Kind::PseudoTerminal)
                line.ReadTheRest();

            const StandInTranscript& shown = terminal.transcript;
            const bool cutShort = std::any_of(shown.banners.begin(), shown.banners.end(),
                                              [](const std::string& b) { return b.ends_with("cut short =="); });
            // The instrument reads again while the program runs; and whether what it got in
            // the end is what the driver took.
            const bool resumes = c.pauseFor != never;
            const bool pulled = c.stop == Stop::PullAdapter || c.stop == Stop::PullThenDisconnect;
            const bool trickles = c.rate < 100;
            const bool readsAgain = resumes || kind == StandInLine::Kind::PseudoTerminal;
            // What the operator's output put on the line: all but the way out's LOCAL,
            // which stands on a line of its own where the instrument reads again.
            std::string operatorBytes = line.received;
            if (c.stop == Stop::Exit && resumes) {
                ASSERT_THAT(operatorBytes, ::testing::EndsWith("LOCAL\r\n"));
                operatorBytes.resize(operatorBytes.size() - 7);
                ASSERT_TRUE(operatorBytes.empty() || operatorBytes.back() == '\n') << "LOCAL on a line of its own";
                if (operatorBytes.ends_with("\r\n") && !c.text.starts_with(operatorBytes))
                    operatorBytes.resize(operatorBytes.size() - 2);  // the line end that ended a cut line
            }
            // The text's part: whole lines of it, unless a banner says a line was cut short
            // (or the instrument stopped mid-line by itself); what follows a cut line comes
            // after a line end of its own.
            std::string part = operatorBytes;
            if (!c.after.empty()) {
                ASSERT_THAT(part, ::testing::EndsWith(c.after)) << "the command went, after all else";
                part.resize(part.size() - c.after.size());
                if (cutShort) {
                    ASSERT_THAT(part, ::testing::EndsWith("\r\n")) << "a cut line is ended before the command";
                    part.resize(part.size() - 2);
                }
            }
            ASSERT_TRUE(c.text.starts_with(part)) << "a prefix of the text, nothing else";
            EXPECT_NE(part.size(), 0u);
            if (!cutShort && readsAgain && !pulled) {
                EXPECT_TRUE(EndsAtALineEnd(c.text, part.size())) << "cut mid-line at " << part.size();
            }
            const bool stoppedInALine = !resumes && (c.stop == Stop::Exit || c.stop == Stop::Disconnect);
            const bool trickledInALine = trickles && kind != StandInLine::Kind::PseudoTerminal;
            if (!pulled) {  // where a pulled adapter's line stood nobody knows
                EXPECT_EQ(cutShort, c.text == oneLine || stoppedInALine || trickledInALine)
                    << ::testing::PrintToString(shown.banners);
            }

            // The echo and the banner's count say exactly what the instrument got where
            // the driver can tell; where it cannot (busy buffers the instrument stopped
            // in, an adapter pulled mid-buffer) they say less, never more. A
            // pseudo-terminal's far side that vanishes takes what it held unread along,
            // which nothing tells.
            if (pulled && kind == StandInLine::Kind::PseudoTerminal)
                continue;
            const bool exact = !pulled && (kind != StandInLine::Kind::CountingBuffers || (resumes && !trickles));
            const int notSentReally = static_cast<int>(c.text.size() - part.size());
            int notSent = 0;
            if (notSentReally > 0 || !exact) {
                ASSERT_FALSE(shown.banners.empty());
                const auto counts = NotSentCount(shown.banners.back());
                notSent = counts.first;
                EXPECT_EQ(counts.second, static_cast<int>(c.text.size())) << shown.banners.back();
            } else {
                EXPECT_THAT(shown.banners, ::testing::Each(::testing::Not(::testing::HasSubstr("not sent"))));
            }
            if (exact) {
                EXPECT_TRUE(shown.echo == operatorBytes)
                    << "shown " << shown.echo.size() << " bytes, received " << operatorBytes.size();
                EXPECT_EQ(notSent, notSentReally);
            } else {
                EXPECT_TRUE(operatorBytes.starts_with(shown.echo));
                EXPECT_GE(notSent, notSentReally);
                EXPECT_EQ(notSent, static_cast<int>(c.text.size() - shown.echo.size()));
            }
        }
    }
}

}  // namespace

namespace {

// A command's echo stands above its reply, on a driver that still holds the command when
// the window first looks: the look before the read tells what has left.
TEST(OutputRun, ACommandsEchoStandsAboveItsReply)
{
    StandInLine line(StandInLine::Kind::Uart, 960);
    Terminal terminal(line);
    terminal.Paste("ERR?\r\n");
    EXPECT_EQ(terminal.transcript.text, "") << "the UART holds it: not shown yet";
    line.Pass(milliseconds(10));
    terminal.Receive("0,No error\r\n");
    EXPECT_EQ(terminal.transcript.text, "ERR?\r\n0,No error\r\n");
}

// What the echo makes of typed keys and cut lines, step by step: the bytes a key or a
// text queues (nothing when it is refused), after what the channel said of the output
// before it.
TEST(OutputEcho, KeysOfALineWhoseStartWasDroppedGoNowhereAndACutLineIsEnded)
{
    struct Step {
        char key = 0;                  // a typed key
        const char* text = nullptr;    // or a text
        const char* queued = nullptr;  // what either queues, when it matters
        int dropped = 0;               // or the channel drops the newest this many
        bool cut = false;              // and says a line was cut short
        bool reset = false;            // or a connection ends
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"keys dropped mid-line: the rest of that typed line is refused, Enter too",
         {{.key = 'M'},
          {.key = 'E'},
          {.dropped = 2},
          {.key = 'A', .queued = ""},
          {.key = '\r', .queued = ""},
          {.key = 'X', .queued = "X"}}},
        {"a typed line dropped whole: the next keys go",
         {{.key = 'Z'}, {.key = '\r'}, {.dropped = 2}, {.key = 'A', .queued = "A"}}},
        {"a text after dropped keys goes", {{.key = 'M'}, {.dropped = 1}, {.text = "ERR?\r\n", .queued = "ERR?\r\n"}}},
        {"after a cut line, the next output starts with CR LF, once",
         {{.text = "AAAA"}, {.dropped = 2, .cut = true}, {.key = 'B', .queued = "\r\nB"}, {.key = 'C', .queued = "C"}}},
        {"a new connection still ends a cut line first",
         {{.text = "AAAA"},
          {.dropped = 2, .cut = true},
          {.reset = true},
          {.text = "ERR?\r\n", .queued = "\r\nERR?\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInTranscript transcript;
        OutputEcho echo(transcript);
        for (const Step& step : c.steps) {
            CString queued;
            if (step.reset) {
                echo.Reset();
                continue;
            }
            if (step.dropped > 0 || step.cut) {
                echo.OnReport({0, step.dropped, OutputEnd::Stalled, step.cut}, 0);
                continue;
            }
            if (step.text != nullptr)
                queued = echo.Text(step.text, true, 0);
            else
                queued = echo.Key(static_cast<BYTE>(step.key), step.key == '\r' ? "\r\n" : CString(1, step.key), true);
            if (step.queued != nullptr) {
                EXPECT_EQ(queued, step.queued);
            }
        }
    }
}

}  // namespace
