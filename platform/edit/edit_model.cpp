/*
 * Holds an edit's text, its limit, its selection and its scroll position, the last two as plain
 * numbers beside a buffer that finds lines and columns. An operation that alters the text, the
 * selection or the scroll position does all its work first and calls Changed last, so a listener
 * sees a finished state. Changed marks a repaint as pending and calls onChanged unless drawing is
 * off; the mark stays until ValidateRect. Anchor and caret are stored unordered, and GetSel sorts
 * them for whoever needs a range.
 */
#include "platform/edit/edit_model.h"

#include <algorithm>

namespace {

constexpr int kDefaultLimit = 32767;
constexpr int kLargestLimit = 0x7FFFFFFE;

}  // namespace

CEditModel::CEditModel() : m_limit(kDefaultLimit) {}

int CEditModel::GetWindowTextLength() const
{
    return m_text.Length();
}

std::string CEditModel::GetWindowText() const
{
    return std::string(m_text.Text());
}

void CEditModel::SetWindowText(std::string_view text)
{
    // The limit is not applied here, so the text can end up longer than m_limit; ReplaceSel allows
    // for that.
    m_text.Assign(text);
    ++m_textRevision;
    m_anchor = m_caret = 0;
    m_topLine = m_firstColumn = 0;
    Changed();
}

int CEditModel::GetLimitText() const
{
    return m_limit;
}

// The limit travels as an unsigned number, so a negative one is as good as the largest.
void CEditModel::SetLimitText(int limit)
{
    // Only later insertions are held to the new limit; a text that is already longer is not cut.
    m_limit = limit <= 0 ? kLargestLimit : limit;
}

void CEditModel::SetSel(int start, int end, bool noScroll)
{
    const int length = m_text.Length();
    if (start < 0) {
        m_anchor = m_caret;
    } else {
        // The two ends are clamped separately and not sorted, so SetSel(5, 2) puts the anchor at 5
        // and the caret at 2, while GetSel reports 2 to 5. SetSel(0, -1) selects everything.
        m_anchor = std::min(start, length);
        m_caret = end < 0 ? length : std::min(end, length);
    }
    if (!noScroll)
        ScrollCaretIntoView();
    Changed();
}

void CEditModel::GetSel(int& start, int& end) const
{
    start = std::min(m_anchor, m_caret);
    end = std::max(m_anchor, m_caret);
}

int CEditModel::GetCaret() const
{
    return m_caret;
}

int CEditModel::GetAnchor() const
{
    return m_anchor;
}

std::string CEditModel::GetSelectedText() const
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    return std::string(m_text.Slice(start, end));
}

std::string_view CEditModel::TextRange(int start, int end) const
{
    const int length = m_text.Length();
    const int first = std::clamp(start, 0, length);
    // With `first` as the lower bound a reversed range comes out empty: in a text of 10, (8, 3)
    // becomes [8, 8).
    return m_text.Slice(first, std::clamp(end, first, length));
}

void CEditModel::ReplaceSel(std::string_view text)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    // The selection's own length counts as free: with a limit of 10, a text of 8 and 3 selected, 5
    // characters fit. A text already over the limit would give a negative room, which the cast to
    // size_t would turn into a huge one, hence the floor of 0.
    const int room = std::max(0, m_limit - (m_text.Length() - (end - start)));
    const std::string_view kept = text.substr(0, std::min(text.size(), static_cast<std::size_t>(room)));
    m_text.Replace(start, end, kept);
    // Replacing nothing by nothing leaves the text as it was, so copies held elsewhere stay valid.
    if (start != end || !kept.empty())
        ++m_textRevision;
    m_anchor = m_caret = start + static_cast<int>(kept.size());
    ScrollCaretIntoView();
    Changed();
}

std::uint64_t CEditModel::TextRevision() const
{
    return m_textRevision;
}

int CEditModel::GetLineCount() const
{
    return m_text.LineCount();
}

int CEditModel::GetLine(int index, char* buffer, int maximum) const
{
    const std::string_view line = LineText(index);
    // A negative maximum counts as 0; cast as it is, it would become a huge count and overrun the
    // buffer.
    const std::size_t count = std::min(line.size(), static_cast<std::size_t>(std::max(maximum, 0)));
    std::copy_n(line.begin(), count, buffer);
    return static_cast<int>(count);
}

std::string_view CEditModel::LineText(int index) const
{
    if (index < 0 || index >= m_text.LineCount())
        return {};
    return m_text.Slice(m_text.LineStart(index), m_text.LineEnd(index));
}

int CEditModel::LineIndex(int line) const
{
    if (line < 0 || line >= m_text.LineCount())
        return -1;
    return m_text.LineStart(line);
}

int CEditModel::LineFromChar(int position) const
{
    return m_text.LineFromPosition(std::clamp(position, 0, m_text.Length()));
}

std::int64_t CEditModel::LineKey(int line) const
{
    return m_text.Coordinate(LineIndex(std::clamp(line, 0, m_text.LineCount() - 1)));
}

int CEditModel::LineFromKey(std::int64_t key) const
{
    const int position = m_text.PositionOfCoordinate(key);
    if (position < 0)
        return -1;
    const int line = m_text.LineFromPosition(position);
    // A mark can still be inside the text and yet no longer begin a line, for instance once the
    // break before it is gone.
    return m_text.LineStart(line) == position ? line : -1;
}

void CEditModel::LineScroll(int lines, int characters)
{
    m_topLine = std::clamp(m_topLine + lines, 0, LastTopLine());
    // Only the left side is bounded; the column may go past the longest line.
    m_firstColumn = std::max(0, m_firstColumn + characters);
    Changed();
}

int CEditModel::GetFirstVisibleLine() const
{
    return m_topLine;
}

int CEditModel::GetFirstVisibleColumn() const
{
    return m_firstColumn;
}

void CEditModel::SetPageSize(int lines, int columns)
{
    m_pageLines = std::max(1, lines);
    m_pageColumns = std::max(1, columns);
    // A taller page lowers the last allowed top line: with 100 lines, going from 10 to 20 page
    // lines lowers it from 90 to 80.
    ClampTopLine();
    Changed();
}

int CEditModel::GetPageLines() const
{
    return m_pageLines;
}

int CEditModel::GetPageColumns() const
{
    return m_pageColumns;
}

void CEditModel::ScrollCaret()
{
    ScrollCaretIntoView();
    Changed();
}

void CEditModel::ScrollCaretIntoView()
{
    const int line = m_text.LineFromPosition(m_caret);
    if (line < m_topLine)
        m_topLine = line;
    else if (line >= m_topLine + m_pageLines)
        m_topLine = line - m_pageLines + 1;
    ClampTopLine();

    const int column = m_text.ColumnOfPosition(m_caret);
    if (column < m_firstColumn)
        m_firstColumn = column;
    else if (column >= m_firstColumn + m_pageColumns)
        m_firstColumn = column - m_pageColumns + 1;
}

void CEditModel::SetRedraw(bool redraw)
{
    m_redraw = redraw;
    if (m_redraw && m_repaintPending && onChanged)
        onChanged();
}

bool CEditModel::IsRedrawOn() const
{
    return m_redraw;
}

void CEditModel::ValidateRect()
{
    m_repaintPending = false;
}

bool CEditModel::IsRepaintPending() const
{
    return m_repaintPending;
}

int CEditModel::LastTopLine() const
{
    // A text shorter than the page gives 0, which keeps the clamps on the top line valid.
    return std::max(0, m_text.LineCount() - m_pageLines);
}

void CEditModel::ClampTopLine()
{
    m_topLine = std::clamp(m_topLine, 0, LastTopLine());
}

void CEditModel::Changed()
{
    m_repaintPending = true;
    if (m_redraw && onChanged)
        onChanged();
}
