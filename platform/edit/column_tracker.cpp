#include "platform/edit/column_tracker.h"

#include "platform/edit/text_columns.h"

namespace platform {

bool ColumnTracker::IsValid() const
{
    return m_valid;
}

void ColumnTracker::Invalidate()
{
    m_valid = false;
    m_tabs.clear();
}

void ColumnTracker::Start(std::int64_t lineStart)
{
    m_valid = true;
    m_lineStart = m_position = lineStart;
    m_column = 0;
    m_tabs.clear();
}

std::int64_t ColumnTracker::LineStart() const
{
    return m_lineStart;
}

std::int64_t ColumnTracker::Position() const
{
    return m_position;
}

int ColumnTracker::Column() const
{
    return m_column;
}

void ColumnTracker::Advance(std::string_view bytes)
{
    for (const char byte : bytes) {
        if (byte == '\t')
            m_tabs.push_back(m_position);
        m_column = ColumnAfter(m_column, byte);
        ++m_position;
    }
}

// Up to the first tab left, every column moves back by the dropped width. The first
// tab then ends on a stop both before and after, and from there on the two counts
// differ by the same amount.
void ColumnTracker::DropFront(std::string_view bytes)
{
    const int droppedWidth = ColumnOf(bytes, static_cast<int>(bytes.size()));
    m_lineStart += static_cast<std::int64_t>(bytes.size());
    while (!m_tabs.empty() && m_tabs.front() < m_lineStart)
        m_tabs.pop_front();
    if (m_tabs.empty()) {
        m_column -= droppedWidth;
        return;
    }
    const int newBeforeTab = static_cast<int>(m_tabs.front() - m_lineStart);
    const int oldBeforeTab = droppedWidth + newBeforeTab;
    m_column -= ColumnAfter(oldBeforeTab, '\t') - ColumnAfter(newBeforeTab, '\t');
}

}  // namespace platform
