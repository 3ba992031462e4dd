#include "link/outgoing_queue.h"

#include <algorithm>

namespace {

// The driver is handed at most this much of the line's time beyond what has left, and
// at least kSmallestWindow bytes: enough that the line never waits for the program,
// little enough that a stop waits a moment only. A terminal's poll says there is room
// once the driver holds less than 256 bytes, so the window is well above that.
constexpr int kWindowPerSecond = 4;  // a quarter second
constexpr int kSmallestWindow = 512;
// A stop lets the line under way finish when its rest goes in this many seconds.
constexpr int kFinishSeconds = 3;

constexpr char CR = '\r';
constexpr char LF = '\n';

}  // namespace

void OutgoingQueue::SetRate(int bytesPerSecond)
{
    const int rate = std::max(bytesPerSecond, 1);
    m_window = std::max(kSmallestWindow, rate / kWindowPerSecond);
    m_longestFinish = rate * kFinishSeconds;
}

void OutgoingQueue::Reset()
{
    Clear();
    m_last = LF;
}

// Nothing queued, nothing held of ours.
void OutgoingQueue::Clear()
{
    m_bytes.clear();
    m_head = 0;
    m_handed = 0;
    m_gone = 0;
    m_lastHeld = 0;
}

void OutgoingQueue::Add(std::string_view bytes, Clock::time_point now)
{
    if (bytes.empty())
        return;
    // New output gets a second of its own: a line that was idle, or had stalled, has not
    // refused it yet.
    if (Idle() || Stalled(now))
        m_lastProgress = now;
    if (Idle())
        Clear();
    m_bytes.append(bytes);
}

std::string_view OutgoingQueue::Next(bool all) const
{
    const std::string_view queued = std::string_view(m_bytes).substr(m_head);
    if (all)
        return queued;
    const int room = std::max(0, m_window - Unproven());
    return queued.substr(0, static_cast<std::size_t>(room));
}

void OutgoingQueue::HandedOver(int count, Clock::time_point now)
{
    count = std::clamp(count, 0, Queued());
    if (count == 0)
        return;
    m_head += static_cast<std::size_t>(count);
    m_handed += count;
    m_last = m_bytes[m_head - 1];
    m_lastProgress = now;
    Compact();
}

void OutgoingQueue::Wrote(std::string_view bytes)
{
    if (!bytes.empty())
        m_last = bytes.back();
}

int OutgoingQueue::DriverHolds(int held, Clock::time_point now)
{
    if (held < 0)
        return 0;  // not asked: it proves nothing
    const int unproven = Unproven();
    const int gone = held < unproven ? unproven - held : 0;
    if (gone > 0 || held < m_lastHeld)
        m_lastProgress = now;
    m_lastHeld = held;
    m_gone += gone;
    return gone;
}

bool OutgoingQueue::Stalled(Clock::time_point now) const
{
    return !Idle() && now - m_lastProgress >= kStall;
}

// The bytes of the line under way that are still queued.
int OutgoingQueue::RestOfLine() const
{
    const std::string_view queued = std::string_view(m_bytes).substr(m_head);
    if (queued.empty() || m_last == LF)
        return 0;
    if (m_last == CR)
        return queued.front() == LF ? 1 : 0;  // the LF of its CR LF
    const std::size_t end = queued.find_first_of("\r\n");
    if (end == std::string_view::npos)
        return static_cast<int>(queued.size());
    const bool crLf = queued[end] == CR && end + 1 < queued.size() && queued[end + 1] == LF;
    return static_cast<int>(end + (crLf ? 2 : 1));
}

QueueCut OutgoingQueue::CutAfterLine(Clock::time_point now)
{
    QueueCut cut;
    int rest = RestOfLine();
    if (rest > m_longestFinish) {
        rest = 0;
        cut.cut = true;
    }
    cut.dropped = Queued() - rest;
    m_bytes.resize(m_head + static_cast<std::size_t>(rest));
    m_lastProgress = now;
    return cut;
}

QueueCut OutgoingQueue::DropAll()
{
    QueueCut cut {Queued() + Unproven(), false};
    if (Unproven() > 0 || (Queued() > 0 && !AtLineStart()))
        cut.cut = true;
    if (Unproven() > 0)
        m_last = 0;  // the driver's share went who knows how far
    Clear();
    return cut;
}

// What went is let go of now and then, so a long run does not keep all it ever queued.
void OutgoingQueue::Compact()
{
    constexpr std::size_t kKeepGoneBytes = 1 << 20;
    if (m_head >= kKeepGoneBytes && m_head * 2 >= m_bytes.size()) {
        m_bytes.erase(0, m_head);
        m_head = 0;
    }
}
