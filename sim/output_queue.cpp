#include "sim/output_queue.h"

#include "sim/numbered_line.h"

#include <algorithm>
#include <utility>

namespace {

constexpr long kStreamBatchLines = 1024;

} // namespace

void COutputQueue::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (m_items.empty() || m_items.back().isStream)
        m_items.emplace_back();
    m_items.back().bytes.append(bytes);
}

void COutputQueue::AppendStream(long lines, long firstSequence)
{
    if (lines <= 0)
        return;
    SItem item;
    item.isStream = true;
    item.linesLeft = lines;
    item.nextSequence = firstSequence;
    m_items.push_back(std::move(item));
}

void COutputQueue::Clear()
{
    m_items.clear();
}

bool COutputQueue::IsEmpty() const
{
    return m_items.empty();
}

std::string_view COutputQueue::Front()
{
    // Every queued item still has bytes or lines to give: Consume drops spent ones.
    if (m_items.empty())
        return {};
    SItem& item = m_items.front();
    if (item.offset == item.bytes.size())
    {
        item.bytes.clear();
        item.offset = 0;
        const long batch = std::min(item.linesLeft, kStreamBatchLines);
        for (long i = 0; i < batch; ++i)
            AppendNumberedLine(item.nextSequence++, item.bytes);
        item.linesLeft -= batch;
    }
    return std::string_view(item.bytes).substr(item.offset);
}

void COutputQueue::Consume(std::size_t count)
{
    SItem& item = m_items.front();
    if (item.isStream)
    {
        const std::size_t linesBefore = item.offset / kNumberedLineLength;
        const std::size_t linesAfter = (item.offset + count) / kNumberedLineLength;
        m_streamedLines += static_cast<long>(linesAfter - linesBefore);
    }
    item.offset += count;
    if (item.offset == item.bytes.size() && item.linesLeft == 0)
        m_items.pop_front();
}
