/*
 * Finds a dialog's controls by id, attaching an object to one or trading a check box's state
 * through BM_GETCHECK and BM_SETCHECK.
 */
#include "platform/window/data_exchange.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd == nullptr)
        control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    CWnd* box = pDX->m_pDlgWnd->GetDlgItem(id);
    // An id without a control leaves value as it was.
    if (box == nullptr)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(box->SendMessage(BM_GETCHECK));
        return;
    }
    constexpr int kHighestState = BST_INDETERMINATE;
    if (value < 0 || value > kHighestState)
        value = 0;
    box->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}
