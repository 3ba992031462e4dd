#pragma once
// The screen column reached along one line, counted once and kept as the line changes
// at its ends: bytes counted onward and bytes dropped from the line's front each cost
// only themselves. Positions are stream coordinates, which stay put as long as the
// bytes do (see EditBuffer).

#include <cstdint>
#include <deque>
#include <string_view>

namespace platform {

class ColumnTracker {
public:
    bool IsValid() const;
    void Invalidate();
    // Starts counting a line that starts at `lineStart`, with nothing counted yet.
    void Start(std::int64_t lineStart);

    std::int64_t LineStart() const;
    std::int64_t Position() const;  // how far the count has got
    int Column() const;             // the column at Position()

    // Counts `bytes`, the line's bytes from Position() on.
    void Advance(std::string_view bytes);
    // The line loses `bytes`, its first bytes, all of them already counted; it now
    // starts behind them.
    void DropFront(std::string_view bytes);

private:
    bool m_valid = false;
    std::int64_t m_lineStart = 0;
    std::int64_t m_position = 0;
    int m_column = 0;
    // Where the counted tabs are: the only bytes whose width depends on where they start.
    std::deque<std::int64_t> m_tabs;
};

}  // namespace platform
