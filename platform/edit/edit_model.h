#pragma once
// The edit control's model: its text as bytes, the text limit, the selection and caret,
// and the scroll position, with the operations the window code calls. No widget here.
//
// A line ends at CR LF, at a lone CR or at a lone LF; a CR LF split across two
// insertions is one break once both are in. Appending at the end or removing from the
// start costs in proportion to the text changed, never to the text's length.

#include "platform/edit/edit_buffer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CEditModel {
public:
    CEditModel();

    // --- Text ---
    int GetWindowTextLength() const;
    std::string GetWindowText() const;
    // Replaces the whole text (not bound by the limit), empties the selection at 0 and
    // scrolls to the top.
    void SetWindowText(std::string_view text);

    // The most characters that ReplaceSel lets the text hold. 0 sets the largest limit.
    int GetLimitText() const;
    void SetLimitText(int limit);

    // --- Selection ---
    // Selects from `start` up to, not including, `end`; the caret goes to `end`. A
    // position past the end, or an end of -1, counts as the end of the text; a start of
    // -1 drops the selection and leaves the caret where it is. Unless `noScroll`, the
    // caret is scrolled into view.
    void SetSel(int start, int end, bool noScroll = false);
    // The selection as ordered positions, start <= end.
    void GetSel(int& start, int& end) const;
    int GetCaret() const;
    int GetAnchor() const;
    std::string GetSelectedText() const;
    // The text in [start, end), both clamped to the text; good until the next change.
    std::string_view TextRange(int start, int end) const;

    // Replaces the selection by `text`, cut where the text would pass the limit; the
    // caret lands behind the insertion, which is scrolled into view.
    void ReplaceSel(std::string_view text);

    // Counts the changes of the text, so that what keeps a copy of it, or of a part,
    // can tell whether the copy still holds.
    std::uint64_t TextRevision() const;

    // --- Lines ---
    int GetLineCount() const;  // at least 1
    // Copies up to `maximum` characters of line `index` into `buffer` (no line break, no
    // terminating NUL); returns how many, 0 for an empty line or an index out of range.
    int GetLine(int index, char* buffer, int maximum) const;
    std::string_view LineText(int index) const;  // without its line break
    // Where the line starts; -1 for a line that does not exist.
    int LineIndex(int line) const;
    // The line that holds `position` (past the end: the last line).
    int LineFromChar(int position) const;
    // A mark for where a line starts that appends and trims of the start leave as it
    // is, so that a view can tell how far its lines moved; and the line that starts at
    // such a mark now, or -1 when none does.
    std::int64_t LineKey(int line) const;
    int LineFromKey(std::int64_t key) const;

    // --- Scrolling ---
    // Columns are screen columns of the fixed-width font, a Tab running to the next
    // stop of 8.
    // Scrolls down by `lines` (up when negative) and right by `characters`. The top line
    // never passes the line that shows the last line at the bottom of the page.
    void LineScroll(int lines, int characters = 0);
    int GetFirstVisibleLine() const;
    int GetFirstVisibleColumn() const;
    // Set by the view: how many whole lines and columns its page shows.
    void SetPageSize(int lines, int columns);
    int GetPageLines() const;
    int GetPageColumns() const;
    // Scrolls the caret into view.
    void ScrollCaret();

    // --- Drawing ---
    // A view listens through `onChanged`, called on every change of the text, the
    // selection or the scroll position. While drawing is off, changes reach no view;
    // turning it on again tells the view if any are still waiting. ValidateRect drops
    // the waiting repaint.
    void SetRedraw(bool redraw);
    bool IsRedrawOn() const;
    void ValidateRect();
    // Whether a change since the last ValidateRect still waits to be shown: what a test
    // waits on before it looks at the pixels (the view keeps its own account).
    bool IsRepaintPending() const;
    std::function<void()> onChanged;

private:
    void ScrollCaretIntoView();
    int LastTopLine() const;
    void ClampTopLine();
    void Changed();

    platform::EditBuffer m_text;
    int m_limit;
    int m_anchor = 0;
    int m_caret = 0;
    int m_topLine = 0;
    int m_firstColumn = 0;
    int m_pageLines = 1;
    int m_pageColumns = 1;
    bool m_redraw = true;
    bool m_repaintPending = false;
    std::uint64_t m_textRevision = 0;
};
