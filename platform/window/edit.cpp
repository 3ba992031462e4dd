#include "platform/window/edit.h"

#include <algorithm>
#include <cstring>

UINT CEdit::GetLimitText() const
{
    return static_cast<UINT>(::SendMessage(m_hWnd, EM_GETLIMITTEXT));
}

void CEdit::SetLimitText(UINT limit)
{
    SendMessage(EM_SETLIMITTEXT, limit);
}

void CEdit::GetSel(int& start, int& end) const
{
    DWORD first = 0;
    DWORD last = 0;
    ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
    start = static_cast<int>(first);
    end = static_cast<int>(last);
}

void CEdit::SetSel(int start, int end, BOOL noScroll)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    if (noScroll == FALSE)
        SendMessage(EM_SCROLLCARET);
}

void CEdit::ReplaceSel(const char* text, BOOL canUndo)
{
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

int CEdit::GetLineCount() const
{
    return static_cast<int>(::SendMessage(m_hWnd, EM_GETLINECOUNT));
}

// The message reads how much the buffer takes from its first WORD, as the classic
// control does; a buffer smaller than a WORD is filled from one that is not.
int CEdit::GetLine(int index, char* buffer, int maxLength) const
{
    if (buffer == nullptr || maxLength <= 0)
        return 0;
    char small[sizeof(WORD)] = {};
    char* target = maxLength >= static_cast<int>(sizeof(WORD)) ? buffer : small;
    const WORD size = static_cast<WORD>(std::min(maxLength, 0xFFFF));
    std::memcpy(target, &size, sizeof size);
    const int copied = static_cast<int>(
        ::SendMessage(m_hWnd, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(target)));
    if (target == small)
        std::memcpy(buffer, small, static_cast<std::size_t>(std::clamp(copied, 0, maxLength)));
    return copied;
}

void CEdit::LineScroll(int lines, int characters)
{
    SendMessage(EM_LINESCROLL, static_cast<WPARAM>(characters), static_cast<LPARAM>(lines));
}

int CEdit::GetFirstVisibleLine() const
{
    return static_cast<int>(::SendMessage(m_hWnd, EM_GETFIRSTVISIBLELINE));
}

int CEdit::GetPageLines() const
{
    return static_cast<int>(::SendMessage(m_hWnd, EM_GETPAGELINES));
}

void CEdit::SetAccessibleTerminal()
{
    SendMessage(EM_SETTERMINAL, TRUE);
}
