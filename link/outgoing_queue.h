#pragma once
// OutgoingQueue: the operator's output on its way to the instrument, as rules alone (no
// device, no clock: the time is handed in). It says which bytes the driver may be handed
// now, which of those have left (by what the driver says it still holds), when the
// instrument has stopped reading, and where output is cut when it must be: only ever at
// a line end of the text, so that the instrument never gets a command nobody wrote.
//
// What the driver is handed is never taken back: a driver's queue cannot be emptied at a
// known point, so a stop waits for what it holds instead. The driver is therefore handed
// only a little more than has left: a quarter second of the line's bytes.

#include <chrono>
#include <string>
#include <string_view>

// What a cut removed.
struct QueueCut {
    int dropped = 0;   // the last bytes of the output, which will never go
    bool cut = false;  // a line was cut short: the instrument's line is unfinished
};

class OutgoingQueue {
public:
    using Clock = std::chrono::steady_clock;
    // A second in which no byte leaves, neither into the driver nor out of it, is a stall.
    static constexpr Clock::duration kStall = std::chrono::seconds(1);

    // The line's speed in bytes a second. It sets how much the driver may hold beyond
    // what is known to have left, and how long a line a cut lets finish.
    void SetRate(int bytesPerSecond);
    // A new line: nothing queued, nothing held, at the start of a line.
    void Reset();

    void Add(std::string_view bytes, Clock::time_point now);
    // Bytes not handed to the driver yet.
    int Queued() const { return static_cast<int>(m_bytes.size() - m_head); }
    // Bytes handed to the driver and not known to have left it.
    int Unproven() const { return m_handed - m_gone; }
    // Nothing queued and nothing on its way.
    bool Idle() const { return Queued() == 0 && Unproven() == 0; }

    // The queued bytes the driver may be handed now: as many as keep what it holds of
    // ours within the window; all of them when `all`.
    std::string_view Next(bool all = false) const;
    void HandedOver(int count, Clock::time_point now);
    // Bytes that reached the driver by another way (a command written directly); they
    // count only for where the line stands.
    void Wrote(std::string_view bytes);
    // What the driver says it holds (what it was handed and has not sent). Returns how
    // many more of the bytes handed over are now known to have left. A driver that says 0
    // holds nothing; one that says less than is unproven has sent the difference; one
    // that says more (a driver that counts its buffers, not their bytes) proves nothing,
    // and only a fall in what it says is progress. -1 (it could not be asked) proves
    // nothing either.
    int DriverHolds(int held, Clock::time_point now);

    // No byte has left for a second while bytes wait to go.
    bool Stalled(Clock::time_point now) const;

    // Cuts the output after the line under way: the rest of the line of which some bytes
    // were handed over stays first in line (to its CR, LF or CR LF, or all that is queued
    // when no line end is), and everything after it is dropped. A rest longer than the
    // line carries in a few seconds is dropped too, and the line is cut. `now` gives what
    // stays a second of its own.
    QueueCut CutAfterLine(Clock::time_point now);
    // Drops everything that has not left, the driver's share too (discarded or lost with
    // the device); where it stood in a line is then unknown, so it counts as cut.
    QueueCut DropAll();

    // The last byte the driver was handed ended a line (or none was handed).
    bool AtLineStart() const { return m_last == '\r' || m_last == '\n'; }

private:
    int RestOfLine() const;
    void Clear();
    void Compact();

    std::string m_bytes;  // the output; what was handed over is before m_head
    std::size_t m_head = 0;
    int m_handed = 0;  // of the current output, handed to the driver
    int m_gone = 0;    // of those, known to have left
    int m_lastHeld = 0;
    char m_last = '\n';  // the last byte the driver was handed
    Clock::time_point m_lastProgress;
    int m_window = 512;
    int m_longestFinish = 11520;
};
