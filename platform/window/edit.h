#pragma once
// CEdit: an edit control, the transcript or the command box. Its text, selection,
// limit and scrolling live in the control's model.

#include "platform/window/wnd.h"

class CEditModel;

class CEdit : public CWnd {
public:
    int GetWindowTextLength() const;
    UINT GetLimitText() const;
    void SetLimitText(UINT limit);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);
    int GetLineCount() const;
    // Copies up to `maxLength` characters of line `index`; returns how many.
    int GetLine(int index, char* buffer, int maxLength) const;
    void LineScroll(int lines, int characters = 0);

    // Assistive technology takes the control for a terminal: a screen reader speaks
    // what arrives in it, a stream as its newest line now and then.
    void SetAccessibleTerminal();

    // The model behind the control; null while the object stands for no control.
    CEditModel* Model() const;
};
