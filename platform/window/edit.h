#pragma once
// CEdit: an edit control, the transcript or the command box. Every operation is a
// message to the control (EM_*, WM_SETREDRAW), answered by its default procedure
// unless a class derived from this one handles it first.

#include "platform/window/wnd.h"

class CEdit : public CWnd {
public:
    UINT GetLimitText() const;
    void SetLimitText(UINT limit);
    // The selection's ordered ends.
    void GetSel(int& start, int& end) const;
    // Selects from `start` up to, not including, `end`; an end of -1 is the end of the
    // text, a start of -1 drops the selection. Unless `noScroll`, the caret is scrolled
    // into view.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);
    int GetLineCount() const;
    // Copies up to `maxLength` characters of line `index`, without a terminating NUL;
    // returns how many.
    int GetLine(int index, char* buffer, int maxLength) const;
    void LineScroll(int lines, int characters = 0);
    int GetFirstVisibleLine() const;
    // How many whole lines the control's page shows.
    int GetPageLines() const;

    // Assistive technology takes the control for a terminal: a screen reader speaks
    // what arrives in it, a stream as its newest line now and then.
    void SetAccessibleTerminal();
};
