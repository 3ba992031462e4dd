#include "platform/window/button_control.h"

#include "platform/system/code_page.h"
#include "platform/window/win_messages.h"
#include "platform/window/window_record.h"

#include <QPushButton>

namespace {

QPushButton* CreatePushButton(const ControlRecord& record, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // Only the template's default button is ever the default; Qt would make the one
    // with the focus the default too.
    button->setAutoDefault(false);
    button->setDefault((record.style & 0x0F) == BS_DEFPUSHBUTTON);
    return button;
}

}  // namespace

ButtonControl::ButtonControl(const ControlRecord& record, QWidget* parent)
    : ButtonControl(CreatePushButton(record, parent))
{
}

ButtonControl::ButtonControl(QAbstractButton* button) : Control(button), m_button(button)
{
    QObject::connect(m_button, &QAbstractButton::clicked, m_button, [this] { NotifyParent(Widget(), BN_CLICKED); });
}

LRESULT ButtonControl::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE: {
        const auto* push = qobject_cast<const QPushButton*>(m_button);
        if (push == nullptr)
            return DLGC_BUTTON;
        return DLGC_BUTTON | (push->isDefault() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case BM_CLICK: m_button->click(); return 0;
    default: return Control::WindowProc(hWnd, message, wParam, lParam);
    }
}

CString ButtonControl::Text() const
{
    return platform::QStringToCodePage(m_button->text());
}

void ButtonControl::SetText(const CString& text)
{
    m_button->setText(ShownTitle(text));
}
