#pragma once
// The edit control's bytes and where each of its lines starts.
//
// Removing from the start and appending at the end cost in proportion to the bytes
// changed: the bytes sit behind a start offset that moves forward and is compacted only
// once the dead part outgrows the live one, and line starts are kept as coordinates in
// a stream that never shifts, so dropping the front only moves the coordinate of
// position 0. An edit anywhere else costs up to the length of the text.

#include "platform/edit/column_tracker.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform {

class EditBuffer {
public:
    int Length() const;
    std::string_view Text() const;
    std::string_view Slice(int start, int end) const;

    void Assign(std::string_view text);
    // Replaces the bytes in [start, end), 0 <= start <= end <= Length().
    void Replace(int start, int end, std::string_view text);

    int LineCount() const;  // at least 1
    int LineStart(int line) const;
    // Where the line's break starts, or the text's end for the last line.
    int LineEnd(int line) const;
    // The line holding `position`; a position on a break belongs to the line it ends.
    int LineFromPosition(int position) const;
    // The screen column of `position` on its line. The count at the end of the text is
    // kept, so a caret that follows appends, or trims from the front, along one long
    // line costs only the bytes appended or trimmed.
    int ColumnOfPosition(int position) const;

    // A position as a coordinate of the stream that removals at the start and appends
    // leave in place; and back, -1 for a coordinate outside the text.
    std::int64_t Coordinate(int position) const;
    int PositionOfCoordinate(std::int64_t coordinate) const;

private:
    // A line starts behind an LF, and behind a CR not followed by an LF (at the end
    // too, so that an LF appended later joins it into one break).
    bool IsLineStart(int position) const;
    char At(int position) const;
    void Compact();
    void KeepColumnsThrough(int start, int end);

    std::string m_bytes;
    std::size_t m_head = 0;  // m_bytes[0, m_head) is already removed
    // Line starts after the first, as positions plus m_origin.
    std::deque<std::int64_t> m_lineStarts;
    std::int64_t m_origin = 0;

    mutable ColumnTracker m_columns;
};

}  // namespace platform
