#pragma once
// CheckBoxControl: a two-state check box, a button whose click turns it. BM_GETCHECK and
// BM_SETCHECK read and set its state.

#include "platform/window/button_control.h"

class QCheckBox;

class CheckBoxControl : public ButtonControl {
public:
    CheckBoxControl(const ControlRecord& record, QWidget* parent);

    LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    QCheckBox* m_box;
};
