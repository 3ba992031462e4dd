#include "platform/window/dialog.h"

#include "platform/system/code_page.h"
#include "platform/window/control_factory.h"
#include "platform/window/data_exchange.h"
#include "platform/window/dialog_frame.h"
#include "platform/serial/device_watch.h"
#include "platform/window/dialog_widget.h"
#include "platform/window/win_app.h"
#include "platform/window/win_messages.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// A template's font stands for the desktop's dialog font. Where the desktop names one
// (a family or size other than Qt's own fallback, Sans Serif at 9 pt), the dialog takes
// it at its size, and its dialog units grow with it; where it names none, the
// template's size.
QFont DialogFont(int templatePoints)
{
    QFont font = QApplication::font();
    const bool named = font.family() != QStringLiteral("Sans Serif") || font.pointSizeF() != 9.0;
    if (!named)
        font.setPointSize(templatePoints);
    return font;
}

// A window never opens larger than the screen's work area. Where the desktop's font
// would make it so (a large font on a small screen), the font, and the dialog units
// with it, shrink until the window fits: the controls keep their proportions and their
// texts their room. The frame is the window manager's and unknown until the window
// shows, so room is kept for a title bar of two lines and borders of a third of one.
QFont FittingFont(QFont font, const DialogTemplate& dialogTemplate, const QScreen* screen)
{
    if (screen == nullptr)
        return font;
    const QSize available = screen->availableGeometry().size();
    constexpr double kStep = 0.96;
    constexpr int kMostSteps = 60;  // from any sane font to a few points
    for (int step = 0; step < kMostSteps; ++step) {
        const DialogUnits units(font);
        const int line = QFontMetrics(font).height();
        const QSize window(units.X(dialogTemplate.cx) + 2 * (line / 3),
                           units.Y(dialogTemplate.cy) + 2 * line + line / 3);
        if (window.width() <= available.width() && window.height() <= available.height())
            break;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * kStep);
        else
            font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * kStep)));
    }
    return font;
}

Qt::WindowFlags WindowFlagsOf(DWORD style, bool owned)
{
    Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if ((style & WS_SYSMENU) != 0)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((style & WS_MINIMIZEBOX) != 0)
        flags |= Qt::WindowMinimizeButtonHint;
    if ((style & WS_MAXIMIZEBOX) != 0)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* parent) : m_template(dialogTemplate), m_pParentWnd(parent)
{
}

CDialog::~CDialog() = default;

int CDialog::DoModal()
{
    // Without a parent of its own, a box is owned by the window that is active now, and
    // opens centred over it.
    QWidget* owner = m_pParentWnd != nullptr ? WidgetOf(m_pParentWnd) : QApplication::activeModalWidget();
    if (owner == nullptr)
        owner = QApplication::activeWindow();
    auto* widget = new DialogWidget(owner);
    HWND hWnd = WindowRecord::Create(std::make_unique<DialogFrame>(widget), 0, m_template.style);
    widget->hwnd = hWnd;
    hWnd->permanent = this;
    m_hWnd = hWnd;
    m_bEnded = false;
    m_nModalResult = -1;

    widget->setWindowFlags(WindowFlagsOf(m_template.style, owner != nullptr));
    widget->setWindowTitle(platform::CodePageToQString(m_template.caption));
    const QFont font = FittingFont(DialogFont(m_template.fontPointSize), m_template, widget->screen());
    widget->setFont(font);
    const DialogUnits units(font);
    widget->resize(units.X(m_template.cx), units.Y(m_template.cy));
    if ((m_template.style & WS_THICKFRAME) == 0)
        widget->setFixedSize(widget->size());

    for (const auto& record : m_template.controls) {
        HWND child = CreateControl(record, widget, units);
        hWnd->children.push_back(child);
        widget->WatchKeys(WidgetOf(child));
    }
    // Template order is z-order with the first control on top.
    for (auto it = hWnd->children.rbegin(); it != hWnd->children.rend(); ++it)
        WidgetOf(*it)->raise();

    new DeviceWatch(
        [hWnd](bool arrived) {
            ::SendMessage(hWnd, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
        },
        DeviceWatch::SystemFolders(), widget);

    for (const auto& init : m_template.init) {
        if (CWnd* control = GetDlgItem(init.id))
            control->SendMessage(init.message == kDlgInitAddString ? CB_ADDSTRING : init.message, 0,
                                 reinterpret_cast<LPARAM>(init.text));
    }

    if (OnInitDialog()) {
        for (HWND child : hWnd->children) {
            QWidget* control = WidgetOf(child);
            if ((child->style & WS_TABSTOP) != 0 && !control->isHidden() && control->isEnabled()) {
                control->setFocus(Qt::OtherFocusReason);
                widget->initialFocus = control;
                break;
            }
        }
    }
    if (!m_bEnded)
        widget->exec();

    delete widget;
    m_hWnd = nullptr;
    return m_nModalResult;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEnded = true;
    if (auto* widget = qobject_cast<QDialog*>(WidgetOf(m_hWnd)))
        widget->done(result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}
