#pragma once
// ButtonControl: a push button, and what every button shares: its text, and a click (by
// the pointer, by Space or by BM_CLICK) that tells the parent BN_CLICKED. WM_GETDLGCODE
// tells the dialog manager that it is a push button, which Enter presses when it has
// the focus (and whether it is the template's default one).

#include "platform/window/control.h"
#include "platform/window/dialog_template.h"

class QAbstractButton;

class ButtonControl : public Control {
public:
    ButtonControl(const ControlRecord& record, QWidget* parent);

    const char* ClassName() const override { return "Button"; }
    LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // A button of another style on the same terms.
    explicit ButtonControl(QAbstractButton* button);

    CString Text() const override;
    void SetText(const CString& text) override;

private:
    QAbstractButton* m_button;
};
