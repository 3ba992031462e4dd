#pragma once
// StaticControl: a text the window shows, or (ControlKind::Icon) an icon resource at
// the large icon size, which keeps its own size wherever the template places it.

#include "platform/window/control.h"
#include "platform/window/dialog_template.h"

class QLabel;

class StaticControl : public Control {
public:
    StaticControl(const ControlRecord& record, QWidget* parent);

    const char* ClassName() const override { return "Static"; }
    void Place(const QRect& rect) override;

protected:
    CString Text() const override;
    void SetText(const CString& text) override;

private:
    QLabel* m_label;
    bool m_icon;
};
