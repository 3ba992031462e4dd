/*
 * Turns a template record into a working window: the kind picks the Control subclass, a new window
 * record takes ownership of it, and text, place and state are then applied through that record.
 * Text goes as WM_SETTEXT and place through a virtual call, so a kind can treat either in its own
 * way.
 */
#include "platform/window/control_factory.h"

#include "platform/window/button_control.h"
#include "platform/window/check_box_control.h"
#include "platform/window/combo_box_control.h"
#include "platform/window/edit_control.h"
#include "platform/window/group_box_control.h"
#include "platform/window/static_control.h"
#include "platform/window/wnd.h"

namespace {

std::unique_ptr<Control> MakeControl(const ControlRecord& record, QWidget* dialog)
{
    switch (record.kind) {
    case ControlKind::PushButton: return std::make_unique<ButtonControl>(record, dialog);
    case ControlKind::CheckBox: return std::make_unique<CheckBoxControl>(record, dialog);
    case ControlKind::ComboBox: return std::make_unique<ComboBoxControl>(record, dialog);
    case ControlKind::Edit: return std::make_unique<EditControl>(record, dialog);
    case ControlKind::Static:
    case ControlKind::Icon: return std::make_unique<StaticControl>(record, dialog);
    case ControlKind::GroupBox: return std::make_unique<GroupBoxControl>(record, dialog);
    }
    return nullptr;
}

}  // namespace

HWND CreateControl(const ControlRecord& record, QWidget* dialog, const DialogUnits& units)
{
    std::unique_ptr<Control> control = MakeControl(record, dialog);
    // Read before the move below, which leaves control empty.
    QWidget* widget = control->Widget();
    HWND hWnd = WindowRecord::Create(std::move(control), record.id, record.style);
    widget->setObjectName(QStringLiteral("control-%1").arg(record.id));
    if (record.text != nullptr)
        ::SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(record.text));
    hWnd->control->Place(units.Rect(record.x, record.y, record.cx, record.cy));

    // Only a widget that could already take the focus is narrowed to clicks; setting ClickFocus on
    // a NoFocus one would make it focusable.
    if ((record.style & WS_TABSTOP) == 0 && widget->focusPolicy() != Qt::NoFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
    widget->setEnabled((record.style & WS_DISABLED) == 0);
    // An explicit hide keeps the child hidden when the dialog shows, and CDialog::DoModal skips it
    // when choosing the first focus.
    widget->setVisible((record.style & WS_VISIBLE) != 0);
    return hWnd;
}
