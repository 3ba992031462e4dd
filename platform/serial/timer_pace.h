#pragma once
// Window timers. A clock timer ticks by the clock. A serial poll, started as one by
// its owner, exists to poll serial input, so it ticks when there is something to poll,
// never by the clock alone:
// - at once when an open serial device becomes readable or hangs up;
// - again one period after a tick that left input waiting on an open device, and so on
//   while input waits, so a stream is moved in steps the timer's period apart (on
//   average: ticks that came late are made up);
// - once soon after an open serial device closes, whatever closed it (a read, a write,
//   the owner), so whoever polls sees the closed device promptly;
// - once soon after it is started.
// Otherwise it is still: while the line is quiet nothing wakes the program for it.

#include <functional>

class QTimer;

namespace platform {

// Starts `timer` as a clock timer with a period of `periodMs`, or starts it again (a
// serial poll becomes a clock timer).
void StartTimer(QTimer* timer, int periodMs);
// Starts `timer` as a serial poll stepping `periodMs` apart, or starts it again.
// `tick` is what the timer's timeout does: the first tick on arriving input is made by
// calling it at once, without a round through the timer.
void StartSerialPoll(QTimer* timer, int periodMs, std::function<void()> tick);
// Stops it; true when it was running (paced or not).
bool StopTimer(QTimer* timer);
// Before the timer is destroyed.
void ForgetTimer(QTimer* timer);

// Open serial devices, whose input paces the serial polls. Without a GUI application on
// this thread these do nothing.
void WatchSerialInput(int fd);
// Before the descriptor closes: nothing may watch a closed descriptor. Ends a wait for
// room on it too.
void UnwatchSerialInput(int fd);

// Calls `ready` once, from the event loop, when the open serial device `fd` may take
// output: when poll says it has room (only if `byPoll`), and at the latest after
// `retryMs`, since a pseudo-terminal frees room without waking a poll. A new call
// replaces the wait before it. False, and nothing waits, without a GUI application on
// this thread.
bool AwaitSerialRoom(int fd, int retryMs, bool byPoll, std::function<void()> ready);
void CancelSerialRoom(int fd);

}  // namespace platform
