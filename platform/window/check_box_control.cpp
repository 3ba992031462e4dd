#include "platform/window/check_box_control.h"

#include "platform/window/win_messages.h"

#include <QCheckBox>

CheckBoxControl::CheckBoxControl(const ControlRecord&, QWidget* parent)
    : ButtonControl(new QCheckBox(parent)),
      m_box(static_cast<QCheckBox*>(Widget()))
{
}

LRESULT CheckBoxControl::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_GETCHECK: return m_box->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // A two-state box shows any state above checked as checked.
        m_box->setChecked(wParam != BST_UNCHECKED);
        return 0;
    default: return ButtonControl::WindowProc(hWnd, message, wParam, lParam);
    }
}
