#pragma once
// CCommandEdit: the command box, with the lines sent in this run to recall. Up recalls
// the line before the one shown (newest first), Down the one after; Down past the
// newest brings back what was being typed. The history holds at most 100 lines, a line
// equal to the newest is kept once, and it lives in memory only: no file keeps it.

#include "platform/window/edit.h"

#include <deque>

class CCommandEdit : public CEdit {
public:
    static constexpr std::size_t kMostLines = 100;

    // A line as it was sent. Recalling starts again from the newest.
    void Remember(const CString& line);

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()

private:
    void Show(const CString& text);

    std::deque<CString> m_history;  // newest first
    int m_recalled = -1;            // the index shown, -1 for what was being typed
    CString m_draft;                // what was being typed when recalling began
};
