// Short window timers keep their period while serial input flows and slow down
// while the line is quiet.

#include "link/serial_port.h"
#include "platform/timer_pace.h"
#include "tests/support/pty_pair.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the event loop for real; QTest::qWait sleeps between its rounds, which would hide
// a timer's short period.
void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(TimerPace, AOneMillisecondTimerSlowsDownUntilInputFlows)
{
    PtyPair far;
    CSerialPort port;
    ASSERT_TRUE(port.OpenDevice(far.DevicePath().c_str(), 38400));

    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        char buffer[128];
        port.Read(buffer, sizeof buffer);
    });
    platform::PaceTimer(&poll, 1);
    poll.start();

    constexpr int kWindowMs = 320;  // 320 periods, 6 quiet ticks
    RunEvents(kWindowMs);
    EXPECT_LT(ticks, 30) << "a quiet line should not be polled every millisecond";

    ticks = 0;
    QTimer talk;
    QObject::connect(&talk, &QTimer::timeout, [&] { far.Send("data\r\n"); });
    talk.start(10);
    RunEvents(kWindowMs);
    talk.stop();
    EXPECT_GT(ticks, 120) << "flowing input should be polled at the timer's own period";

    RunEvents(100);  // the line falls quiet
    ticks = 0;
    RunEvents(kWindowMs);
    EXPECT_LT(ticks, 30);
    platform::ForgetTimer(&poll);
}

}  // namespace
