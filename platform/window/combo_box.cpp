#include "platform/window/combo_box.h"

int CComboBox::AddString(const CString& text)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CComboBox::GetCount() const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT));
}

int CComboBox::GetCurSel() const
{
    return m_hWnd != nullptr ? static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL)) : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

void CComboBox::ResetContent()
{
    SendMessage(CB_RESETCONTENT);
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

void CComboBox::GetLBText(int index, CString& text) const
{
    const auto length = ::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length == CB_ERR) {
        text.clear();
        return;
    }
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    ::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
}

void CComboBox::SetItemToolTip(int index, const std::string& utf8)
{
    SendMessage(CB_SETITEMTOOLTIP, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(utf8.c_str()));
}
