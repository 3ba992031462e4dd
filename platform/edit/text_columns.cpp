#include "platform/edit/text_columns.h"

namespace platform {

int ColumnAfter(int column, char byte)
{
    if (byte == '\t')
        return (column / kTabStop + 1) * kTabStop;
    return column + 1;
}

int ColumnOf(std::string_view line, int offset)
{
    int column = 0;
    for (const char byte : line.substr(0, static_cast<std::size_t>(offset)))
        column = ColumnAfter(column, byte);
    return column;
}

int OffsetNearColumn(std::string_view line, int column)
{
    int start = 0;
    for (std::size_t offset = 0; offset < line.size(); ++offset) {
        const int next = ColumnAfter(start, line[offset]);
        if (column < next)
            return static_cast<int>(column - start <= next - column ? offset : offset + 1);
        start = next;
    }
    return static_cast<int>(line.size());
}

}  // namespace platform
