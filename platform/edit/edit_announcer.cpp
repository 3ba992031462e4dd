#include "platform/edit/edit_announcer.h"

#include "platform/edit/edit_model.h"
#include "platform/system/code_page.h"

#include <QAccessible>
#include <algorithm>

namespace platform {
namespace {

// Where two texts differ: the one stretch that, replaced, turns the first into the second.
struct Difference {
    int at = 0;
    std::string_view removed;
    std::string_view inserted;

    std::size_t Size() const { return removed.size() + inserted.size(); }
};

Difference Differ(std::string_view before, std::string_view after)
{
    const auto shorter = static_cast<std::ptrdiff_t>(std::min(before.size(), after.size()));
    const auto prefix = static_cast<std::size_t>(
        std::mismatch(before.begin(), before.begin() + shorter, after.begin()).first - before.begin());
    const auto rest = shorter - static_cast<std::ptrdiff_t>(prefix);
    const auto suffix = static_cast<std::size_t>(
        std::mismatch(before.rbegin(), before.rbegin() + rest, after.rbegin()).first - before.rbegin());
    return {static_cast<int>(prefix), before.substr(prefix, before.size() - prefix - suffix),
            after.substr(prefix, after.size() - prefix - suffix)};
}

void Tell(QAccessibleEvent&& event)
{
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void EditAnnouncer::Reset(const CEditModel& model)
{
    m_known = true;
    m_text = model.GetWindowText();
    m_start = model.LineKey(0);
    m_revision = model.TextRevision();
    m_caret = model.GetCaret();
    model.GetSel(m_selectionStart, m_selectionEnd);
}

void EditAnnouncer::Forget()
{
    m_known = false;
    std::string().swap(m_text);
}

int EditAnnouncer::Announce(QObject* view, const CEditModel& model, bool terminal)
{
    if (!m_known) {
        Reset(model);
        return 0;
    }
    const bool textChanged = model.TextRevision() != m_revision;
    if (textChanged && terminal) {
        constexpr auto kTerminalQuiet = std::chrono::seconds(1);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_textToldAt < kTerminalQuiet)
            return static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(m_textToldAt + kTerminalQuiet - now).count());
        m_textToldAt = now;
    }
    if (textChanged)
        AnnounceText(view, model, terminal);

    int start = 0;
    int end = 0;
    model.GetSel(start, end);
    const int caret = model.GetCaret();
    // An empty selection that moves is the caret moving, told below.
    const bool selected = start != end || m_selectionStart != m_selectionEnd;
    if (selected && (start != m_selectionStart || end != m_selectionEnd)) {
        QAccessibleTextSelectionEvent selection(view, start, end);
        selection.setCursorPosition(caret);
        Tell(std::move(selection));
    }
    if (textChanged || caret != m_caret)
        Tell(QAccessibleTextCursorEvent(view, caret));
    m_caret = caret;
    m_selectionStart = start;
    m_selectionEnd = end;
    return 0;
}

namespace {

// What a terminal is told at once: a few lines whole (a command's echo, its reply and a
// banner); more, and only the newest line.
constexpr std::ptrdiff_t kTerminalLinesTold = 3;

// Where the line that ends at `end` of `text` starts: after the last line break before
// it that ends no line of its own (line ends at its end belong to it).
std::size_t LineStart(std::string_view text, std::size_t end)
{
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    const std::size_t start = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    return start == std::string_view::npos ? 0 : start + 1;
}

// The newest line of an inserted text, and where in it that line starts. A line still
// arriving comes with the whole line before it: alone it may be a few characters of a
// stream caught mid-line.
// `after` is what follows the inserted text: a line end there finishes its last line.
std::pair<std::size_t, std::string_view> NewestLine(std::string_view inserted, std::string_view after)
{
    std::size_t from = LineStart(inserted, inserted.size());
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    const bool unfinished =
        !inserted.empty() && !isLineEnd(inserted.back()) && (after.empty() || !isLineEnd(after.front()));
    if (unfinished && from > 0)
        from = LineStart(inserted, from);
    return {from, inserted.substr(from)};
}

}  // namespace

// The model's key of the first line tells how much left the front since. That is told
// as a removal at the front, then the rest, when what is left is where the new text
// starts (the transcript: trimmed at the front, appended to at the end), or when that
// makes the events shorter than the one stretch in which the old and the new text
// differ. The shortest stretch alone could name the wrong change: a transcript of one
// line over and over, trimmed and appended to, looks like a line cut out near the end,
// and the reply would go unheard.
void EditAnnouncer::AnnounceText(QObject* view, const CEditModel& model, bool terminal)
{
    const std::string_view now = model.TextRange(0, model.GetWindowTextLength());
    const std::string_view before = m_text;
    Difference change = Differ(before, now);
    const std::int64_t trimmed = model.LineKey(0) - m_start;
    if (trimmed > 0 && trimmed <= static_cast<std::int64_t>(before.size())) {
        const std::string_view front = before.substr(0, static_cast<std::size_t>(trimmed));
        const std::string_view left = before.substr(front.size());
        const Difference rest = Differ(left, now);
        if (now.starts_with(left) || front.size() + rest.Size() < change.Size()) {
            Tell(QAccessibleTextRemoveEvent(view, 0, CodePageToQString(front)));
            change = rest;
        }
    }
    // A terminal hears what went apart from what came, so that what came is told by the
    // rule for arrivals: when more arrives at once than the whole text was, all of it goes.
    if (terminal && !change.removed.empty() && !change.inserted.empty()) {
        Tell(QAccessibleTextRemoveEvent(view, change.at, CodePageToQString(change.removed)));
        change.removed = {};
    }
    if (!change.removed.empty() && !change.inserted.empty())
        Tell(QAccessibleTextUpdateEvent(view, change.at, CodePageToQString(change.removed),
                                        CodePageToQString(change.inserted)));
    else if (!change.removed.empty())
        Tell(QAccessibleTextRemoveEvent(view, change.at, CodePageToQString(change.removed)));
    else if (!change.inserted.empty() && terminal &&
             std::count(change.inserted.begin(), change.inserted.end(), '\n') > kTerminalLinesTold) {
        const auto [from, line] =
            NewestLine(change.inserted, now.substr(static_cast<std::size_t>(change.at) + change.inserted.size()));
        Tell(QAccessibleTextInsertEvent(view, change.at + static_cast<int>(from), CodePageToQString(line)));
    } else if (!change.inserted.empty())
        Tell(QAccessibleTextInsertEvent(view, change.at, CodePageToQString(change.inserted)));
    m_text.assign(now);
    m_start = model.LineKey(0);
    m_revision = model.TextRevision();
}

}  // namespace platform
