#include "platform/window/combo_box.h"

namespace {

// An object no list stands behind has no items: what asks for one answers CB_ERR.
LRESULT AskForItem(const CComboBox& list, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return list.m_hWnd != nullptr ? ::SendMessage(list.m_hWnd, message, wParam, lParam) : CB_ERR;
}

}  // namespace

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
    return static_cast<int>(AskForItem(*this, CB_GETCURSEL));
}

int CComboBox::SetCurSel(int index)
{
    return static_cast<int>(AskForItem(*this, CB_SETCURSEL, static_cast<WPARAM>(index)));
}

void CComboBox::ResetContent()
{
    SendMessage(CB_RESETCONTENT);
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    return static_cast<DWORD_PTR>(AskForItem(*this, CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    return static_cast<int>(AskForItem(*this, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

void CComboBox::GetLBText(int index, CString& text) const
{
    const LRESULT length = AskForItem(*this, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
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
