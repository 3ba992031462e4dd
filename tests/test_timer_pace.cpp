// A short window timer polls serial input: it ticks when input arrives, steps through
// what waits, ticks once when the device closes, and is still while the line is quiet.

#include "link/serial_port.h"
#include "platform/serial/timer_pace.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ::testing::Each;
using ::testing::Le;

constexpr int kStepMax = 127;
constexpr int kQuietMs = 300;  // 300 periods of the timer

// Runs the event loop for real; QTest::qWait sleeps between its rounds, which would hide
// a timer's short period.
void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventsUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 3000)
        RunEvents(1);
    return condition();
}

// A 1 ms poll of a port on a pseudo-terminal, as the terminal window runs it.
struct PacedPoll {
    PtyPair far;
    CSerialPort port;
    QTimer timer;
    int ticks = 0;
    int ticksWhileClosed = 0;
    std::vector<int> steps;  // bytes each tick read
    std::string received;

    PacedPoll()
    {
        EXPECT_TRUE(port.OpenDevice(far.DevicePath().c_str(), 38400));
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        platform::StartSerialPoll(&timer, 1, [this] { Tick(); });
        EXPECT_EQ(TicksOverAQuietSpell(), 1) << "the one tick that comes with the start";
    }
    ~PacedPoll() { platform::ForgetTimer(&timer); }
    PacedPoll(const PacedPoll&) = delete;
    PacedPoll& operator=(const PacedPoll&) = delete;

    void Tick()
    {
        ++ticks;
        if (!port.IsOpen()) {
            ++ticksWhileClosed;
            return;
        }
        char buffer[kStepMax];
        const int got = port.Read(buffer, kStepMax);
        if (got > 0) {
            steps.push_back(got);
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int TicksOverAQuietSpell()
    {
        ticks = 0;
        RunEvents(kQuietMs);
        return ticks;
    }
};

TEST(TimerPace, APollTicksOnlyWhileInputWaitsAndMovesItInOrder)
{
    PacedPoll poll;
    std::string burst;
    for (int i = 0; i < 1000; ++i)
        burst += static_cast<char>('0' + i % 75);
    poll.far.Send(burst);
    ASSERT_TRUE(RunEventsUntil([&] { return poll.received.size() >= burst.size(); }));
    EXPECT_EQ(poll.received, burst);
    EXPECT_THAT(poll.steps, Each(Le(kStepMax)));
    EXPECT_GE(poll.steps.size(), 8u);

    EXPECT_EQ(poll.TicksOverAQuietSpell(), 0) << "the burst is drained: the poll is still again";

    poll.far.Send("x");
    ASSERT_TRUE(RunEventsUntil([&] { return poll.received.size() == burst.size() + 1; }));
    EXPECT_EQ(poll.TicksOverAQuietSpell(), 0);
}

TEST(TimerPace, AStoppedPollIgnoresInputAndReadsWhatWaitedOnceStartedAgain)
{
    PacedPoll poll;
    EXPECT_TRUE(platform::StopTimer(&poll.timer));
    poll.far.Send("while stopped");
    EXPECT_EQ(poll.TicksOverAQuietSpell(), 0);
    EXPECT_FALSE(platform::StopTimer(&poll.timer));

    platform::StartSerialPoll(&poll.timer, 1, [&] { poll.Tick(); });
    ASSERT_TRUE(RunEventsUntil([&] { return poll.received == "while stopped"; }));
    EXPECT_EQ(poll.TicksOverAQuietSpell(), 0);
}

// A stream (a line every few milliseconds) is read a few steps a frame, each of many
// lines, in order and whole, and the poll is still once it is over; a hang-up in the
// middle of it is read at the stream's next read, and closes the port with the one tick
// that finds it closed.
TEST(TimerPace, AStreamIsReadManyLinesAStepAndAHangUpInItStillClosesThePort)
{
    PacedPoll poll;
    constexpr int kLines = 80;
    std::string sent;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const int line = static_cast<int>(sent.size()) / 64;
        std::string text = "L" + std::to_string(1000000 + line);
        text += std::string(62 - text.size(), '.') + "\r\n";
        poll.far.Send(text);
        sent += text;
        if (line + 1 >= kLines)
            feeder.stop();
    });
    feeder.start(5);
    ASSERT_TRUE(RunEventsUntil([&] { return !feeder.isActive() && poll.received.size() == sent.size(); }));
    EXPECT_EQ(poll.received, sent);
    EXPECT_THAT(poll.steps, Each(Le(kStepMax)));
    std::vector<int> steps = poll.steps;
    std::sort(steps.begin(), steps.end());
    EXPECT_EQ(steps[steps.size() / 2], kStepMax) << "most steps read full, not a line at a time";

    // Once the stream is over, the poll is still and a quiet line wakes it again.
    EXPECT_EQ(poll.TicksOverAQuietSpell(), 0);
    poll.far.Send("quiet\r\n");
    sent += "quiet\r\n";
    ASSERT_TRUE(RunEventsUntil([&] { return poll.received.size() == sent.size(); }));
    EXPECT_EQ(poll.received, sent);

    // Mid-stream: the last line a moment before the hang-up.
    sent.clear();
    feeder.start(5);
    RunEvents(100);
    feeder.stop();
    poll.far.Vanish();
    ASSERT_TRUE(RunEventsUntil([&] { return poll.ticksWhileClosed == 1; }));
    EXPECT_FALSE(poll.port.IsOpen());
}

// However the device closes, the poll gets one tick that finds it closed, and is still
// after that.
TEST(TimerPace, AClosedDeviceGetsOneTickWhateverClosedIt)
{
    const struct {
        const char* name;
        std::function<void(PacedPoll&)> close;
    } cases[] = {
        {"the far side hangs up: the poll's own read closes it", [](PacedPoll& p) { p.far.Vanish(); }},
        {"a write fails",
         [](PacedPoll& p) {
             p.far.Vanish();
             p.port.WriteByte('x');
             EXPECT_FALSE(p.port.IsOpen()) << "closed by the write";
         }},
        {"its owner closes it", [](PacedPoll& p) { p.port.Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacedPoll poll;
        c.close(poll);
        ASSERT_TRUE(RunEventsUntil([&] { return poll.ticksWhileClosed == 1; }));
        EXPECT_FALSE(poll.port.IsOpen());
        EXPECT_EQ(poll.TicksOverAQuietSpell(), 0);
        EXPECT_EQ(poll.ticksWhileClosed, 1);
    }
}

}  // namespace
