#pragma once
// CButton: a push button or check box.

#include "platform/wnd.h"

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};
