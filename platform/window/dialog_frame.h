#pragma once
// DialogFrame: a dialog's own window, as the dialog manager's default procedure keeps
// it. Its text is its title; closing it is the Cancel command (unless a Cancel button
// is there and disabled); the window menu's commands minimise, maximise, restore and
// close it; a minimised window's icon background is the window's colour.

#include "platform/window/control.h"

class DialogFrame : public Control {
public:
    explicit DialogFrame(QWidget* window);

    const char* ClassName() const override { return "Dialog"; }
    LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    CString Text() const override;
    void SetText(const CString& text) override;
};
