#pragma once
// ComboBoxControl: a drop-down list of texts, each with a number of the window code's
// own (item data), answering the CB_ messages. Its text is the entry shown; a
// drop-down list takes no other. Adding never selects, and an index out of range
// answers CB_ERR.

#include "platform/window/control.h"
#include "platform/window/dialog_template.h"

class QComboBox;

class ComboBoxControl : public Control {
public:
    ComboBoxControl(const ControlRecord& record, QWidget* parent);

    const char* ClassName() const override { return "ComboBox"; }
    LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    // A template's height includes the drop-down list; the field is as high as the
    // style draws it.
    void Place(const QRect& rect) override;
    void SetAccessibleName(const QString& name) override;

protected:
    CString Text() const override;

private:
    bool IsIndex(WPARAM index) const;
    LRESULT AddString(const char* text);
    LRESULT SetCurSel(WPARAM index);
    LRESULT GetLBText(WPARAM index, char* buffer) const;
    void SetItemToolTip(WPARAM index, const char* utf8);

    QComboBox* m_combo;
};
