#include "link/output_echo.h"

#include "link/instrument_commands.h"

#include <algorithm>
#include <string>

namespace {

// A text this long takes a while on any slow line: the transcript says when it starts,
// how far it has gone, and when it is done.
constexpr std::size_t kLongText = 4096;
// How often at most a long text's count is shown as it goes.
constexpr DWORD kProgressEveryMs = 5000;
constexpr char kBackspace[] = "\b";

// "== 3 of 7 bytes not sent: the instrument stopped reading ==". After a stall, the bytes
// of the line under way (and those the driver holds) are still to go, and show below it
// when the instrument reads again: the banner says so.
CString NotSentBanner(int notSent, int count, OutputEnd end, bool cut, int stillToGo)
{
    const char* why = end == OutputEnd::Stalled  ? "the instrument stopped reading"
                      : end == OutputEnd::Failed ? "the write failed"
                      : end == OutputEnd::Lost   ? "the link was lost"
                                                 : "stopped by the operator";
    // Where the line still goes on, the operator hears that a line went out cut short;
    // on a link that is gone nothing more goes anyway.
    const bool tellCut = cut && (end == OutputEnd::Stalled || end == OutputEnd::Stopped);
    const CString waiting = end == OutputEnd::Stalled && stillToGo > 0
                                ? "; " + std::to_string(stillToGo) + " before them go when it reads again"
                                : CString();
    return "== " + std::to_string(notSent) + " of " + std::to_string(count) + " bytes not sent: " + why + waiting +
           (tellCut ? "; the last line went out cut short" : "") + " ==\r\n";
}

}  // namespace

CString OutputEcho::Text(const CString& bytes, bool echo, DWORD now)
{
    m_typedLineDropped = false;
    if (bytes.size() >= kLongText && !m_runShown) {
        m_runShown = true;
        m_shownFrom = m_runSent;
        m_shownAt = now;
        AppendBanner("== Sending " + std::to_string(PendingBytes() + static_cast<int>(bytes.size())) +
                     " bytes; Disconnect stops it ==\r\n");
    }
    return Record({static_cast<int>(bytes.size()), bytes, false, echo}, bytes);
}

CString OutputEcho::Key(BYTE byte, const CString& shown, bool echo)
{
    // A typed line whose first keys were dropped goes nowhere, up to its end: the
    // instrument would take its tail for a command of its own.
    if (m_typedLineDropped) {
        m_typedLineDropped = byte != '\r' && byte != '\n';
        return CString();
    }
    return Record({1, shown, true, echo}, CString(1, static_cast<char>(byte)));
}

// What goes next after a line cut short starts with a line end of its own, so the
// instrument never takes it for the rest of that line.
CString OutputEcho::Record(Item item, const CString& bytes)
{
    if (bytes.empty())
        return bytes;
    CString queued;
    if (m_lineCut) {
        m_lineCut = false;
        queued = instrument::kLineEnd;
        m_items.push_back({static_cast<int>(queued.size()), queued, false, true});
        m_runCount += static_cast<int>(queued.size());
    }
    m_items.push_back(std::move(item));
    m_runCount += static_cast<int>(bytes.size());
    return queued + bytes;
}

void OutputEcho::ShowKey(const CString& shown)
{
    if (shown == kBackspace) {
        if (m_transcript.AtLineStart())
            return;
        m_transcript.Append(shown);
        m_transcript.EraseBackspace();
        return;
    }
    if (!shown.empty())
        m_transcript.Append(shown);
}

void OutputEcho::OnReport(const OutputReport& report, DWORD now)
{
    if (report.sent > 0) {
        m_notSentShown = false;
        ShowGone(report.sent, now);
    }
    if (report.dropped > 0 || report.cut)
        ShowDropped(report);
    if (report.idle)
        EndRun();
}

// The bytes that left, in the order queued: a text's own, a key's echo once its byte went.
void OutputEcho::ShowGone(int sent, DWORD now)
{
    while (sent > 0 && !m_items.empty()) {
        Item& front = m_items.front();
        const int take = std::min(sent, front.Pending());
        if (front.echo && !front.key) {
            CString piece = front.shown.substr(static_cast<std::size_t>(front.gone), static_cast<std::size_t>(take));
            // A long text's count as it goes, now and then, after one of its lines.
            const std::size_t lineEnd = piece.find('\n');
            const int upTo = m_runSent + static_cast<int>(lineEnd) + 1;
            if (m_runShown && now - m_shownAt >= kProgressEveryMs && lineEnd != CString::npos && upTo < m_runCount) {
                m_transcript.Append(piece.substr(0, lineEnd + 1));
                m_shownAt = now;
                m_transcript.Append("== " + std::to_string(upTo - m_shownFrom) + " of " +
                                    std::to_string(m_runCount - m_shownFrom) + " bytes sent ==\r\n");
                piece.erase(0, lineEnd + 1);
            }
            if (!piece.empty())
                m_transcript.Append(piece);
        }
        m_runSent += take;
        front.gone += take;
        sent -= take;
        if (front.Pending() > 0)
            break;
        if (front.key && front.echo && front.gone == front.bytes)
            ShowKey(front.shown);
        m_items.pop_front();
    }
}

// The newest bytes that will never go. The banner counts, for the texts and keys that
// lost bytes, all each has lost so far of its whole: a paste cut at a stall and then
// stopped by the operator says how much of it never went, in all.
void OutputEcho::ShowDropped(const OutputReport& report)
{
    int left = report.dropped;
    int notSent = 0;
    int count = 0;
    bool keysOnly = true;
    bool anyGone = false;
    for (auto it = m_items.rbegin(); it != m_items.rend() && left > 0; ++it) {
        const int take = std::min(left, it->Pending());
        if (take == 0)
            continue;
        it->dropped += take;
        left -= take;
        notSent += it->dropped;
        count += it->bytes;
        keysOnly = keysOnly && it->key;
        anyGone = anyGone || it->gone > 0;
    }
    // Typed keys dropped short of their line's end leave that line's rest to be typed:
    // it goes nowhere either.
    if (!m_items.empty() && m_items.back().key && m_items.back().dropped > 0) {
        const CString& last = m_items.back().shown;
        m_typedLineDropped = last != instrument::kLineEnd && last != "\n";
    }
    while (!m_items.empty() && m_items.back().Pending() == 0)
        m_items.pop_back();
    m_runWhole = false;
    m_lineCut = m_lineCut || report.cut;
    if (count == 0)
        return;
    // Keys that meet a stall already told get no banner of their own; a text always does.
    if (m_notSentShown && keysOnly && !anyGone)
        return;
    AppendBanner(NotSentBanner(notSent, count, report.end, report.cut, PendingBytes()));
    m_notSentShown = true;
}

void OutputEcho::EndRun()
{
    if (m_runShown && m_runWhole)
        AppendBanner("== " + std::to_string(m_runSent - m_shownFrom) + " bytes sent ==\r\n");
    ClearRun();
}

// The instrument's line may still be unfinished after a cut (the next connection may be
// blind, and send nothing first): the next output still starts with CR LF, which to any
// instrument is an empty line, as the wake-up is.
void OutputEcho::Reset()
{
    ClearRun();
    m_notSentShown = false;
    m_typedLineDropped = false;
}

void OutputEcho::ClearRun()
{
    m_items.clear();
    m_runCount = 0;
    m_runSent = 0;
    m_runWhole = true;
    m_runShown = false;
    m_shownFrom = 0;
}

// A banner stands on a line of its own, whatever the transcript ends with.
void OutputEcho::AppendBanner(const CString& banner)
{
    m_transcript.Append((m_transcript.AtLineStart() ? "" : instrument::kLineEnd) + banner);
}

int OutputEcho::PendingBytes() const
{
    int pending = 0;
    for (const Item& item : m_items)
        pending += item.Pending();
    return pending;
}
