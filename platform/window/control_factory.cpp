#include "platform/window/control_factory.h"

#include "platform/system/code_page.h"
#include "platform/edit/edit_view.h"
#include "platform/edit/edit_view_accessible.h"
#include "platform/window/icon_qt.h"
#include "platform/window/paint_dc.h"
#include "platform/window/wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

// A control's record. A kind with messages of its own gives it their processing.
HWND CreateRecord(QWidget* widget, const ControlRecord& record, const char* className)
{
    HWND hWnd = WindowRecord::Create(widget, record.id, record.style);
    hWnd->className = className;
    return hWnd;
}

void ReportClick(HWND dialog, HWND control)
{
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(control->id), BN_CLICKED),
                  reinterpret_cast<LPARAM>(control));
}

template <class Widget>
void TextThroughTitle(HWND hWnd, Widget* widget)
{
    // A static's lines may end in a lone CR, which Qt would not break at.
    hWnd->setText = [widget](const CString& text) {
        widget->setText(platform::CodePageToQString(text)
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                            .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    };
    hWnd->getText = [widget] { return platform::QStringToCodePage(widget->text()); };
}

HWND CreatePushButton(const ControlRecord& record, QWidget* dialog, HWND dialogHwnd)
{
    auto* button = new QPushButton(dialog);
    button->setAutoDefault(false);
    button->setDefault((record.style & 0x0F) == BS_DEFPUSHBUTTON);
    HWND hWnd = CreateRecord(button, record, "Button");
    TextThroughTitle(hWnd, button);
    QObject::connect(button, &QPushButton::clicked, button, [dialogHwnd, hWnd] { ReportClick(dialogHwnd, hWnd); });
    return hWnd;
}

HWND CreateCheckBox(const ControlRecord& record, QWidget* dialog, HWND dialogHwnd)
{
    auto* box = new QCheckBox(dialog);
    HWND hWnd = CreateRecord(box, record, "Button");
    TextThroughTitle(hWnd, box);
    hWnd->defaultProc = [box](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        switch (message) {
        case BM_GETCHECK: return box->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // A two-state box shows any state above checked as checked.
            box->setChecked(wParam != BST_UNCHECKED);
            return 0;
        default: return 0;
        }
    };
    QObject::connect(box, &QCheckBox::clicked, box, [dialogHwnd, hWnd] { ReportClick(dialogHwnd, hWnd); });
    return hWnd;
}

HWND CreateComboBox(const ControlRecord& record, QWidget* dialog)
{
    auto* combo = new QComboBox(dialog);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    HWND hWnd = CreateRecord(combo, record, "ComboBox");
    hWnd->setText = [](const CString&) {};
    hWnd->getText = [combo] { return platform::QStringToCodePage(combo->currentText()); };
    hWnd->defaultProc = [combo](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != CB_ADDSTRING)
            return 0;
        // Adding never selects: a list that had no selection keeps none.
        const int selected = combo->currentIndex();
        combo->addItem(platform::CodePageToQString(reinterpret_cast<const char*>(lParam)));
        combo->setCurrentIndex(selected);
        return combo->count() - 1;
    };
    return hWnd;
}

HWND CreateEdit(const ControlRecord& record, QWidget* dialog)
{
    const bool multiLine = (record.style & ES_MULTILINE) != 0;
    platform::InstallEditViewAccessibility();
    auto* view = new platform::EditView(
        multiLine ? platform::EditView::Kind::MultiLine : platform::EditView::Kind::SingleLine, dialog);
    view->SetReadOnly((record.style & ES_READONLY) != 0);
    view->setFrameShape((record.style & WS_BORDER) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
    view->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    HWND hWnd = CreateRecord(view, record, "Edit");
    CEditModel& model = view->Model();
    hWnd->setText = [&model](const CString& text) { model.SetWindowText(text); };
    hWnd->getText = [&model] { return model.GetWindowText(); };
    hWnd->validate = [&model] { model.ValidateRect(); };
    hWnd->defaultProc = [view](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        switch (message) {
        case WM_CHAR: view->DefaultChar(static_cast<unsigned char>(wParam)); return 0;
        case WM_KEYDOWN:
            view->DefaultKeyDown(static_cast<UINT>(wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
            return 0;
        case WM_COPY: view->CopySelection(); return 0;
        case EM_SETLIMITTEXT: view->Model().SetLimitText(static_cast<int>(wParam)); return 0;
        case WM_SETREDRAW: view->Model().SetRedraw(wParam != 0); return 0;
        default: return 0;
        }
    };
    return hWnd;
}

HWND CreateStatic(const ControlRecord& record, QWidget* dialog)
{
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    HWND hWnd = CreateRecord(label, record, "Static");
    TextThroughTitle(hWnd, label);
    return hWnd;
}

// A static that shows an icon resource at the large icon size; it sizes itself to it.
HWND CreateIcon(const ControlRecord& record, QWidget* dialog)
{
    auto* label = new QLabel(dialog);
    HWND hWnd = CreateRecord(label, record, "Static");
    const int size = GetSystemMetrics(SM_CXICON);
    label->setPixmap(QIconOf(LoadIconResource(record.image)).pixmap(size, size));
    label->setFixedSize(size, size);
    return hWnd;
}

HWND CreateGroupBox(const ControlRecord& record, QWidget* dialog)
{
    auto* group = new QGroupBox(dialog);
    group->setFocusPolicy(Qt::NoFocus);
    HWND hWnd = CreateRecord(group, record, "Button");
    hWnd->setText = [group](const CString& text) { group->setTitle(platform::CodePageToQString(text)); };
    hWnd->getText = [group] { return platform::QStringToCodePage(group->title()); };
    return hWnd;
}

}  // namespace

HWND CreateControl(const ControlRecord& record, QWidget* dialog, HWND dialogHwnd, const DialogUnits& units)
{
    HWND hWnd = nullptr;
    switch (record.kind) {
    case ControlKind::PushButton: hWnd = CreatePushButton(record, dialog, dialogHwnd); break;
    case ControlKind::CheckBox: hWnd = CreateCheckBox(record, dialog, dialogHwnd); break;
    case ControlKind::ComboBox: hWnd = CreateComboBox(record, dialog); break;
    case ControlKind::Edit: hWnd = CreateEdit(record, dialog); break;
    case ControlKind::Static: hWnd = CreateStatic(record, dialog); break;
    case ControlKind::GroupBox: hWnd = CreateGroupBox(record, dialog); break;
    case ControlKind::Icon: hWnd = CreateIcon(record, dialog); break;
    }
    QWidget* widget = WidgetOf(hWnd);
    widget->setObjectName(QStringLiteral("control-%1").arg(record.id));
    if (record.text != nullptr && hWnd->setText)
        hWnd->setText(record.text);

    QRect geometry = units.Rect(record.x, record.y, record.cx, record.cy);
    if (record.kind == ControlKind::Icon)
        geometry.setSize(widget->size());
    // A combo box's template height includes its drop-down list; the field is as high
    // as the style draws it.
    if (record.kind == ControlKind::ComboBox)
        geometry.setHeight(widget->sizeHint().height());
    widget->setGeometry(geometry);

    if ((record.style & WS_TABSTOP) == 0 && widget->focusPolicy() != Qt::NoFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
    widget->setEnabled((record.style & WS_DISABLED) == 0);
    widget->setVisible((record.style & WS_VISIBLE) != 0);
    return hWnd;
}
