#pragma once
// Data exchange between a dialog's members and its controls.

#include "platform/window/wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
};

// Attaches the dialog's control `id` to `control` on the first exchange; later
// exchanges leave it alone.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// A check box's state: to the member (0 or 1), or to the box after resetting a member
// value outside 0-2 to 0.
void DDX_Check(CDataExchange* pDX, int id, int& value);
