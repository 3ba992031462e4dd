#pragma once
// Bytes waiting for the pseudo-terminal to take them. Streams are produced a batch at a
// time as the link drains, so a stream of any length costs a bounded amount of memory.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

class COutputQueue
{
public:
    void Append(std::string_view bytes);
    // Numbered lines, counted on from `firstSequence`.
    void AppendStream(long lines, long firstSequence = 1);
    void Clear();

    bool IsEmpty() const;
    // The next bytes to write; empty when nothing is pending.
    std::string_view Front();
    void Consume(std::size_t count);

    // Numbered lines handed on completely, over every stream so far.
    long StreamedLines() const { return m_streamedLines; }

private:
    struct SItem
    {
        std::string bytes;
        std::size_t offset = 0;
        bool isStream = false;
        long linesLeft = 0;
        long nextSequence = 1;
    };

    std::deque<SItem> m_items;
    long m_streamedLines = 0;
};
