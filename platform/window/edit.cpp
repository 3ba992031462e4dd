#include "platform/window/edit.h"

#include <algorithm>
#include <cstring>
#include <string>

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

// An edit holds at least one line, an empty one; so does an object no control stands
// behind.
int CEdit::GetLineCount() const
{
    return m_hWnd != nullptr ? static_cast<int>(::SendMessage(m_hWnd, EM_GETLINECOUNT)) : 1;
}

// The message reads how much the buffer takes from its first WORD, as the classic
// control does. The size goes into a copy of the buffer, so that bytes the line does not
// reach stay as the caller left them (a zeroed buffer reads as the line).
int CEdit::GetLine(int index, char* buffer, int maxLength) const
{
    if (buffer == nullptr || maxLength <= 0)
        return 0;
    const int length = std::min(maxLength, 0xFFFF);
    std::string line(std::max(static_cast<std::size_t>(length), sizeof(WORD)), '\0');
    const auto size = static_cast<WORD>(length);
    std::memcpy(line.data(), &size, sizeof size);
    const int copied = static_cast<int>(
        ::SendMessage(m_hWnd, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data())));
    std::memcpy(buffer, line.data(), static_cast<std::size_t>(std::clamp(copied, 0, length)));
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
