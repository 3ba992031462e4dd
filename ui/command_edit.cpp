#include "ui/command_edit.h"

BEGIN_MESSAGE_MAP(CCommandEdit, CEdit)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CCommandEdit::Remember(const CString& line)
{
    if (m_history.empty() || m_history.front() != line)
        m_history.push_front(line);
    if (m_history.size() > kMostLines)
        m_history.pop_back();
    m_recalled = -1;
}

void CCommandEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    // With Shift or Ctrl, Up and Down are the control's own (they select, as Left and
    // Right do in a single-line box).
    const bool plain = GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
    if (!plain || (nChar != VK_UP && nChar != VK_DOWN)) {
        Default();
        return;
    }
    if (nChar == VK_UP) {
        if (m_recalled + 1 >= static_cast<int>(m_history.size()))
            return;  // the oldest is shown, or there is nothing to recall
        if (m_recalled < 0)
            GetWindowText(m_draft);
        ++m_recalled;
        Show(m_history[static_cast<std::size_t>(m_recalled)]);
        return;
    }
    if (m_recalled < 0)
        return;  // what is being typed is shown already
    --m_recalled;
    Show(m_recalled < 0 ? m_draft : m_history[static_cast<std::size_t>(m_recalled)]);
}

// The line to edit or send, the caret at its end.
void CCommandEdit::Show(const CString& text)
{
    SetWindowText(text);
    const int length = GetWindowTextLength();
    SetSel(length, length, FALSE);
}
