#pragma once
// Where the bytes of one line stand on screen: every byte takes one column of the
// fixed-width font, except Tab, which runs to the next tab stop.

#include <string_view>

namespace platform {

inline constexpr int kTabStop = 8;

// The column after `byte` when it starts at `column`.
int ColumnAfter(int column, char byte);
// The column where the byte at `offset` starts; `offset` may be the line's length.
int ColumnOf(std::string_view line, int offset);
// The offset whose start is nearest to `column`, at most the line's length.
int OffsetNearColumn(std::string_view line, int column);

}  // namespace platform
