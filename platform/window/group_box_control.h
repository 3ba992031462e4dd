#pragma once
// GroupBoxControl: a frame with a title around other controls; it never takes the
// focus.

#include "platform/window/control.h"
#include "platform/window/dialog_template.h"

class QGroupBox;

class GroupBoxControl : public Control {
public:
    GroupBoxControl(const ControlRecord& record, QWidget* parent);

    const char* ClassName() const override { return "Button"; }

protected:
    CString Text() const override;
    void SetText(const CString& text) override;

private:
    QGroupBox* m_group;
};
