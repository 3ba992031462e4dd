#include "platform/edit/edit_buffer.h"

#include "platform/edit/text_columns.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace platform {
namespace {

// Below this the dead front is not worth moving the live bytes for.
constexpr std::size_t kCompactMinimum = 4096;

}  // namespace

int EditBuffer::Length() const
{
    return static_cast<int>(m_bytes.size() - m_head);
}

std::string_view EditBuffer::Text() const
{
    return std::string_view(m_bytes).substr(m_head);
}

std::string_view EditBuffer::Slice(int start, int end) const
{
    return Text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

char EditBuffer::At(int position) const
{
    return m_bytes[m_head + static_cast<std::size_t>(position)];
}

// The new text's coordinates follow all the old ones, so that none taken before names
// a place in it.
void EditBuffer::Assign(std::string_view text)
{
    const std::int64_t fresh = m_origin + Length() + 1;
    m_bytes.clear();
    m_head = 0;
    m_lineStarts.clear();
    m_origin = fresh + static_cast<std::int64_t>(text.size());  // the insertion at 0 takes it back to `fresh`
    m_columns.Invalidate();
    Replace(0, 0, text);
}

bool EditBuffer::IsLineStart(int position) const
{
    const char before = At(position - 1);
    if (before == '\n')
        return true;
    return before == '\r' && (position == Length() || At(position) != '\n');
}

void EditBuffer::Replace(int start, int end, std::string_view text)
{
    // Only positions in [start, end] can change whether they start a line: each
    // depends on the byte before it and the byte at it. Those are dropped and found
    // again in the new text, and every later start moves by the change in length.
    const int firstChecked = std::max(start, 1);
    const auto dropFrom = std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), m_origin + firstChecked);
    const auto dropTo = std::upper_bound(dropFrom, m_lineStarts.end(), m_origin + end);
    const auto insertAt = m_lineStarts.erase(dropFrom, dropTo);
    const auto insertIndex = std::distance(m_lineStarts.begin(), insertAt);

    KeepColumnsThrough(start, end);

    if (start == 0 && text.empty()) {
        m_head += static_cast<std::size_t>(end);
        Compact();
    } else {
        m_bytes.replace(m_head + static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), text);
    }

    const std::int64_t growth = static_cast<std::int64_t>(text.size()) - (end - start);
    if (start == 0)
        m_origin -= growth;
    else
        std::for_each(m_lineStarts.begin() + insertIndex, m_lineStarts.end(),
                      [growth](std::int64_t& s) { s += growth; });

    std::vector<std::int64_t> found;
    const int lastChecked = start + static_cast<int>(text.size());
    for (int position = firstChecked; position <= lastChecked; ++position) {
        if (IsLineStart(position))
            found.push_back(m_origin + position);
    }
    m_lineStarts.insert(m_lineStarts.begin() + insertIndex, found.begin(), found.end());
}

void EditBuffer::Compact()
{
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
        return;
    }
    if (m_head >= kCompactMinimum && m_head > m_bytes.size() - m_head) {
        m_bytes.erase(0, m_head);
        m_head = 0;
    }
}

int EditBuffer::LineCount() const
{
    return static_cast<int>(m_lineStarts.size()) + 1;
}

int EditBuffer::LineStart(int line) const
{
    if (line == 0)
        return 0;
    return static_cast<int>(m_lineStarts[static_cast<std::size_t>(line - 1)] - m_origin);
}

int EditBuffer::LineEnd(int line) const
{
    if (line + 1 >= LineCount())
        return Length();
    const int next = LineStart(line + 1);
    const bool crLf = At(next - 1) == '\n' && next - 2 >= 0 && At(next - 2) == '\r';
    return next - (crLf ? 2 : 1);
}

int EditBuffer::LineFromPosition(int position) const
{
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), m_origin + position);
    return static_cast<int>(std::distance(m_lineStarts.begin(), after));
}

std::int64_t EditBuffer::Coordinate(int position) const
{
    return m_origin + position;
}

int EditBuffer::PositionOfCoordinate(std::int64_t coordinate) const
{
    const std::int64_t position = coordinate - m_origin;
    return position >= 0 && position <= Length() ? static_cast<int>(position) : -1;
}

// Bytes keep their coordinates on both sides of an edit at the start, and in front of
// any other edit; the count stays good while the bytes it counted do.
void EditBuffer::KeepColumnsThrough(int start, int end)
{
    if (!m_columns.IsValid())
        return;
    if (start > 0) {
        if (m_origin + start < m_columns.Position())
            m_columns.Invalidate();
        return;
    }
    const std::int64_t cut = m_origin + end;
    if (cut <= m_columns.LineStart())
        return;
    if (cut <= m_columns.Position())
        m_columns.DropFront(Slice(static_cast<int>(m_columns.LineStart() - m_origin), end));
    else
        m_columns.Start(cut);
}

int EditBuffer::ColumnOfPosition(int position) const
{
    // A position between CR and LF stands at the end of its line.
    const int line = LineFromPosition(position);
    const int lineStart = LineStart(line);
    const int target = std::min(position, LineEnd(line));
    const bool counted = m_columns.IsValid() && m_columns.LineStart() == m_origin + lineStart &&
                         m_columns.Position() <= m_origin + target;
    if (!counted && position < Length())
        return ColumnOf(Slice(lineStart, target), target - lineStart);
    if (!counted)
        m_columns.Start(m_origin + lineStart);
    m_columns.Advance(Slice(static_cast<int>(m_columns.Position() - m_origin), target));
    return m_columns.Column();
}

}  // namespace platform
