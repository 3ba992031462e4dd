#pragma once
// OutputLine: queued output on its way through a driver, with the driver and the time
// handed in, so that the whole of it (hand-over, what has left, a stall, a stop, a loss)
// runs the same on a serial device and on a test's stand-in for one. The rules are
// OutgoingQueue's; this adds the driver's answers and tells a listener what became of
// the bytes. How to wait between turns is the caller's: the channel waits in the event
// loop, or here where there is none.

#include "link/outgoing_queue.h"
#include "platform/serial/serial_device.h"

#include <chrono>
#include <functional>
#include <string_view>

// Why queued output did not all go.
enum class OutputEnd {
    Stalled,  // no byte left for a second: the instrument stopped reading
    Failed,   // a write failed
    Lost,     // the device went
    Stopped,  // the caller stopped it, or closed the channel
};

// What the queue tells its listener, in the order it happens: bytes that left, in the
// order queued; the last bytes queued that will never go (always the newest of those
// not yet told as gone); and the end of a run of queued output, once nothing of it is
// left to go.
struct OutputReport {
    int sent = 0;
    int dropped = 0;
    OutputEnd end = OutputEnd::Stopped;  // with `dropped`: why
    bool cut = false;                    // with `dropped`: a line was cut short, so the instrument's line is unfinished
    bool idle = false;                   // the run is over
};

// A driver, as the output sees it.
class OutputDriver {
public:
    using Clock = std::chrono::steady_clock;
    // Hands over what the driver takes of `bytes` now: Ok with `put` below their count
    // when it is full.
    virtual platform::SerialStatus Put(std::string_view bytes, int& put) = 0;
    // What it says it holds of what it was handed: exact, 0 where it cannot tell (a
    // pseudo-terminal), or more than it holds (a driver that counts busy buffers); -1
    // where it cannot be asked (the device hung up): that proves nothing.
    virtual int Held() = 0;
    virtual void Discard() = 0;
    // Waits at most `ms`: for room when `forRoom`, else for the driver to send.
    virtual void Wait(int ms, bool forRoom) = 0;
    virtual Clock::time_point Now() = 0;

protected:
    ~OutputDriver() = default;
};

class OutputLine {
public:
    explicit OutputLine(OutputDriver& driver) : m_driver(driver) {}

    // A new line at `bytesPerSecond`: nothing queued, at the start of a line.
    void Start(int bytesPerSecond);
    void SetListener(std::function<void(const OutputReport&)> listener) { m_listener = std::move(listener); }

    bool Running() const { return m_running; }
    int Queued() const { return m_queue.Queued(); }
    bool AtLineStart() const { return m_queue.AtLineStart(); }
    // Bytes written past the queue, for where the line stands.
    void Wrote(std::string_view bytes) { m_queue.Wrote(bytes); }

    // Appends to the queue; true when this starts a run, which the caller then drives.
    bool Add(std::string_view bytes);

    // What a turn leaves to do.
    struct Next {
        bool over = false;    // the run is over, or ended under the turn (the device went)
        int waitMs = 0;       // wait this long at most (0: let others have a turn first)
        bool byPoll = false;  // a poll that says there is room ends the wait early
    };
    // One turn: hands the driver what it may take (up to a budget of bytes and time),
    // tells what has left, and at a stall cuts after the line under way. With no event
    // loop to wait in (`patient` false) a stall that finds nothing more to cut gives up
    // on the rest of that line too.
    Next Turn(bool patient);
    // Tells what has left by the driver's word; false when the run is over.
    bool Look();
    // Ends the run at the end of the line under way: its rest goes, what follows is
    // dropped, and this returns once the driver has sent all of it, or once no byte has
    // left for a second, when what is left is dropped and the driver's share discarded.
    void Stop();
    // Ends the run with everything that has not left: the device went, a write failed,
    // or the channel closes. `usable` says whether the driver can still discard.
    void Lose(OutputEnd end, bool usable);
    // Before the device closes, with no run under way: what the driver holds leaves
    // first, while it leaves (closing would wait for it, half a minute on a serial
    // driver); after a second in which nothing left, it is discarded.
    void Settle();

private:
    bool Hand(std::string_view bytes, bool& full);
    void Count();
    void TellGone();
    void DiscardHeld();
    void TellDropped(const QueueCut& cut, OutputEnd end);
    void EndRun();
    void Tell(const OutputReport& report);

    OutputDriver& m_driver;
    OutgoingQueue m_queue;
    bool m_running = false;
    int m_untold = 0;     // bytes known to have left, not yet told
    QueueCut m_cutAside;  // what a stop dropped, told when it ends, however it ends
    std::function<void(const OutputReport&)> m_listener;
};
