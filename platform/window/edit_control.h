#pragma once
// EditControl: the edit control, single-line or multi-line (ES_MULTILINE), read-only
// or not (ES_READONLY). Its text, limit, selection and scrolling live in the model of
// its view; it answers the EM_ messages, WM_SETREDRAW and WM_COPY, and takes a key's
// WM_KEYDOWN and WM_CHAR as the control's own editing (edit_commands.h).

#include "platform/window/control.h"
#include "platform/window/dialog_template.h"

namespace platform {
class EditView;
}  // namespace platform

class EditControl : public Control {
public:
    EditControl(const ControlRecord& record, QWidget* parent);

    const char* ClassName() const override { return "Edit"; }
    LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Validate() override;

protected:
    CString Text() const override;
    void SetText(const CString& text) override;
    int TextLength() const override;

private:
    LRESULT GetSel(DWORD* start, DWORD* end) const;
    LRESULT GetLine(int index, char* buffer) const;

    platform::EditView* m_view;
};
