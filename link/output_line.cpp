#include "link/output_line.h"

#include <algorithm>

namespace {

// While the driver takes no more, or holds all it may, the line is looked at this often
// (a pseudo-terminal frees room without telling).
constexpr int kRoomRetryMs = 20;
// A turn hands the driver at most this much, or for this long, so that the window stays
// live on a line that takes bytes as fast as they come.
constexpr int kTurnBytes = 16384;
constexpr auto kTurnTime = std::chrono::milliseconds(5);
// While closing waits for the driver to send what it holds, it looks this often.
constexpr int kSettleLookMs = 5;
// The longest a stop waits for the line being sent (three seconds of the line carry the
// longest it lets finish) and closing for the driver: a far side that reads a byte now
// and then must not hold the window, nor the session's end.
constexpr auto kLongestStop = std::chrono::seconds(4);
constexpr auto kLongestSettle = std::chrono::seconds(2);

}  // namespace

void OutputLine::Start(int bytesPerSecond)
{
    m_untold = 0;
    m_queue.Reset();
    m_queue.SetRate(bytesPerSecond);
    m_running = false;
}

bool OutputLine::Add(std::string_view bytes)
{
    if (bytes.empty())
        return false;
    m_queue.Add(bytes, m_driver.Now());
    const bool starts = !m_running;
    m_running = true;
    return starts;
}

OutputLine::Next OutputLine::Turn(bool patient)
{
    if (!m_running)
        return {true};
    const auto turnEnd = m_driver.Now() + kTurnTime;
    int budget = kTurnBytes;
    bool handed = false;
    for (;;) {
        bool full = false;
        const std::string_view next = m_queue.Next();
        if (!next.empty() && budget > 0) {
            const int before = m_queue.Queued();
            if (!Hand(next.substr(0, static_cast<std::size_t>(budget)), full))
                return {true};
            budget -= before - m_queue.Queued();
            handed = handed || m_queue.Queued() < before;
        }
        // What left is told once a turn: each telling shows in the transcript.
        Count();
        if (m_queue.Idle()) {
            EndRun();
            return {true};
        }
        const auto now = m_driver.Now();
        if (m_queue.Stalled(now)) {
            // The instrument stopped reading: what follows the line under way is dropped,
            // and that line's rest waits first in line for it to read again.
            QueueCut cut = m_queue.CutAfterLine(now);
            if (cut.dropped == 0 && !cut.cut && !patient) {
                DiscardHeld();
                cut = m_queue.DropAll();
            }
            TellDropped(cut, OutputEnd::Stalled);
            if (!m_running)
                return {true};
            if (m_queue.Idle()) {
                EndRun();
                return {true};
            }
        }
        // Nothing more fits, the driver holds all it may, or only what it holds is left to
        // go: look again soon. Else the turn is over, and others have theirs first.
        const bool waitForRoom = full || m_queue.Next().empty();
        if (!waitForRoom && budget > 0 && m_driver.Now() < turnEnd)
            continue;
        TellGone();
        if (!m_running)
            return {true};
        // After a turn that found room, a poll that says there is room is believed; after
        // one that found none, only the retry wakes it, so a poll that says room where
        // there is none (a pseudo-terminal's can) cannot spin. While the driver holds all
        // it may, poll says room once it is nearly empty.
        return {false, waitForRoom ? kRoomRetryMs : 0, m_queue.Queued() > 0 && (handed || !full)};
    }
}

bool OutputLine::Look()
{
    Count();
    TellGone();
    return m_running;
}

void OutputLine::Count()
{
    m_untold += m_queue.DriverHolds(m_driver.Held(), m_driver.Now());
}

void OutputLine::TellGone()
{
    if (m_untold == 0)
        return;
    const int gone = m_untold;
    m_untold = 0;
    Tell({gone});
}

void OutputLine::Stop()
{
    if (!m_running)
        return;
    // However the stop ends (a write that fails, a listener that closes the channel),
    // what it cut off here is told with the rest.
    m_cutAside = m_queue.CutAfterLine(m_driver.Now());
    // A far side that takes a byte now and then is no stall, but a stop waits for it a
    // few seconds at most: then it is taken for one.
    const auto deadline = m_driver.Now() + kLongestStop;
    for (;;) {
        bool full = false;
        const std::string_view next = m_queue.Next(true);
        if (!next.empty() && !Hand(next, full))
            return;
        if (!Look())
            return;
        if (m_queue.Idle())
            break;
        const auto now = m_driver.Now();
        if (m_queue.Stalled(now) || now >= deadline) {
            DiscardHeld();
            const QueueCut rest = m_queue.DropAll();
            m_cutAside.dropped += rest.dropped;
            m_cutAside.cut = m_cutAside.cut || rest.cut;
            break;
        }
        m_driver.Wait(kRoomRetryMs, m_queue.Queued() > 0);
    }
    const QueueCut cut = m_cutAside;
    m_cutAside = {};
    TellDropped(cut, OutputEnd::Stopped);
    EndRun();
}

void OutputLine::Lose(OutputEnd end, bool usable)
{
    if (!m_running)
        return;
    if (usable)
        DiscardHeld();
    QueueCut cut = m_queue.DropAll();
    cut.dropped += m_cutAside.dropped;
    cut.cut = cut.cut || m_cutAside.cut;
    m_cutAside = {};
    TellDropped(cut, end);
    EndRun();
}

void OutputLine::Settle()
{
    int held = m_driver.Held();
    const auto deadline = m_driver.Now() + kLongestSettle;
    auto lastProgress = m_driver.Now();
    while (held > 0) {
        m_driver.Wait(kSettleLookMs, false);
        const int now = m_driver.Held();
        if (now < held)
            lastProgress = m_driver.Now();
        held = now;
        if (held > 0 && (m_driver.Now() - lastProgress >= OutgoingQueue::kStall || m_driver.Now() >= deadline)) {
            m_driver.Discard();
            return;
        }
    }
}

// Hands the driver what it takes of `bytes` now; false when the write failed, which ends
// the run.
bool OutputLine::Hand(std::string_view bytes, bool& full)
{
    int put = 0;
    const platform::SerialStatus status = m_driver.Put(bytes, put);
    m_queue.HandedOver(put, m_driver.Now());
    if (status != platform::SerialStatus::Ok) {
        Lose(status == platform::SerialStatus::DeviceGone ? OutputEnd::Lost : OutputEnd::Failed,
             status != platform::SerialStatus::DeviceGone);
        return false;
    }
    full = put < static_cast<int>(bytes.size());
    return true;
}

// Discards what the driver says it holds. One that says it holds nothing (a
// pseudo-terminal) is left alone: a flush there throws away what its far side has not
// read yet, bytes that were already told as gone.
void OutputLine::DiscardHeld()
{
    // What left up to this look is gone, not dropped.
    const int held = m_driver.Held();
    m_untold += m_queue.DriverHolds(held, m_driver.Now());
    if (held > 0)
        m_driver.Discard();
}

// Each tells what left first; the listener may end the run meanwhile (closing the channel).
void OutputLine::TellDropped(const QueueCut& cut, OutputEnd end)
{
    TellGone();
    if (m_running && (cut.dropped > 0 || cut.cut))
        Tell({0, cut.dropped, end, cut.cut});
}

void OutputLine::EndRun()
{
    if (!m_running)
        return;
    TellGone();
    if (!m_running)
        return;
    m_running = false;
    Tell({.idle = true});
}

void OutputLine::Tell(const OutputReport& report)
{
    if (m_listener)
        m_listener(report);
}
