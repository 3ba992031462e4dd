#include "platform/window/dialog_widget.h"

#include "platform/edit/edit_view.h"
#include "platform/system/code_page.h"
#include "platform/window/key_translation.h"
#include "platform/window/message_box.h"
#include "platform/window/paint_target.h"
#include "platform/window/wnd.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <string_view>

namespace {

constexpr UINT WMSZ_BOTTOMRIGHT = 8;

bool IsEdit(HWND control)
{
    return control != nullptr && control->control && std::string_view(control->control->ClassName()) == "Edit";
}

bool IsMultiLineEdit(HWND control)
{
    return IsEdit(control) && (control->style & ES_MULTILINE) != 0;
}

// A key as the dialog manager judges it: its virtual-key code and the modifiers held.
struct Key {
    UINT code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

Key KeyOf(const QKeyEvent& event)
{
    NoteKeyState(event);
    return {VirtualKeyOf(event), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0};
}

bool IsCancelKey(const Key& key)
{
    return key.code == VK_ESCAPE || (key.ctrl && (key.code == VK_PAUSE || key.code == VK_CANCEL));
}

bool IsTabKey(const Key& key)
{
    return key.code == VK_TAB && !key.ctrl && !key.alt;
}

bool IsCtrlTabKey(const Key& key)
{
    return key.code == VK_TAB && key.ctrl && !key.alt;
}

bool CanTakeFocus(HWND control)
{
    QWidget* widget = WidgetOf(control);
    return widget != nullptr && (control->style & WS_TABSTOP) != 0 && widget->isVisible() && widget->isEnabled();
}

}  // namespace

DialogWidget::DialogWidget(QWidget* parent) : QDialog(parent)
{
    setSizeGripEnabled(false);
    installEventFilter(this);
}

void DialogWidget::WatchKeys(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* event)
{
    HWND control = WindowRecord::Of(watched);
    switch (event->type()) {
    case QEvent::KeyPress: return HandleKey(control == hwnd ? nullptr : control, *static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod:
        if (!IsEdit(control))
            break;
        TakeInputMethod(control, *static_cast<QInputMethodEvent*>(event));
        return true;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

// What the input method commits is typed; what it is still composing the edit only
// shows, at its caret.
void DialogWidget::TakeInputMethod(HWND control, const QInputMethodEvent& event)
{
    int caret = static_cast<int>(event.preeditString().size());
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            caret = attribute.start;
    }
    if (auto* view = qobject_cast<platform::EditView*>(WidgetOf(control)))
        view->SetPreedit(event.preeditString(), caret);
    TypeCharacters(control, CharactersOfCommit(event.commitString()));
}

// Typed characters reach an edit as WM_CHAR, one byte each in the code page, however
// they were typed. A character the code page cannot hold is refused with a beep: sent
// as '?' or as its bare letter, it would be a different command to the instrument.
void DialogWidget::TypeCharacters(HWND control, const QString& characters)
{
    const TypedBytes typed = ToTypedBytes(characters);
    for (const char ch : typed.bytes)
        ::SendMessage(control, WM_CHAR, static_cast<unsigned char>(ch), 1);
    if (typed.refused)
        MessageBeep(MB_OK);
}

// The dialog manager: Ctrl+Tab moves the focus and Esc in a multi-line edit is cancel
// before the control sees them; then the control says which keys it wants, and Esc,
// Tab and Enter that it does not want become cancel, focus moves and the default
// command.
bool DialogWidget::HandleKey(HWND control, const QKeyEvent& event)
{
    const Key key = KeyOf(event);
    if (key.code == VK_SPACE && key.alt && !key.ctrl && !key.shift) {
        ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    // Ctrl+Tab leaves any control, even one that wants Tab as a character: the way out of
    // the transcript, where Tab goes to the instrument, as in Qt's own text editors.
    if (IsCtrlTabKey(key)) {
        MoveFocus(control, !key.shift);
        return true;
    }
    if (IsCancelKey(key) && IsMultiLineEdit(control)) {
        CWnd* cancel = CWnd::FromHandle(hwnd)->GetDlgItem(IDCANCEL);
        if (cancel == nullptr || cancel->IsWindowEnabled())
            SendCommand(IDCANCEL);
        return true;
    }

    const UINT code = control != nullptr ? static_cast<UINT>(::SendMessage(control, WM_GETDLGCODE, key.code)) : 0;
    if ((code & DLGC_WANTALLKEYS) == 0) {
        if (key.code == VK_ESCAPE) {
            SendCommand(IDCANCEL);
            return true;
        }
        if (IsTabKey(key)) {
            MoveFocus(control, !key.shift);
            return true;
        }
        if (key.code == VK_RETURN) {
            // A push button with the focus is pressed; elsewhere Enter is the default
            // command.
            if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0)
                ::SendMessage(control, BM_CLICK);
            else
                SendCommand(IDOK);
            return true;
        }
    }

    if (!IsEdit(control))
        return false;
    // A key down, then what it types: a repeat count of one, as each repeat is an event.
    if (key.code != 0)
        ::SendMessage(control, WM_KEYDOWN, key.code, 1);
    TypeCharacters(control, CharactersOfKey(event));
    return true;
}

void DialogWidget::MoveFocus(HWND from, bool forward)
{
    const auto& controls = hwnd->children;
    const int count = static_cast<int>(controls.size());
    if (count == 0)
        return;
    int start = -1;
    for (int i = 0; i < count; ++i)
        if (controls[i] == from)
            start = i;
    for (int step = 1; step <= count; ++step) {
        const int index = start < 0 ? (forward ? step - 1 : count - step)
                                    : ((start + (forward ? step : -step)) % count + count) % count;
        if (CanTakeFocus(controls[index])) {
            WidgetOf(controls[index])->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// The layer's window menu: window managers let no program add to theirs.
void DialogWidget::ShowSystemMenu(const QPoint& where)
{
    const UINT_PTR command = ChooseFromSystemMenu(where);
    if (command != 0)
        ::SendMessage(hwnd, WM_SYSCOMMAND, command);
}

// The menu is gone before its command runs, so nothing the command opens belongs to it.
UINT_PTR DialogWidget::ChooseFromSystemMenu(const QPoint& where)
{
    CMenu* items = CWnd::FromHandle(hwnd)->GetSystemMenu(FALSE);
    QMenu menu(this);
    for (const auto& item : items->Items()) {
        if ((item.flags & MF_SEPARATOR) != 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(platform::CodePageToQString(item.text));
        action->setData(QVariant::fromValue(static_cast<qulonglong>(item.id)));
        const bool changed = isMaximized() || isMinimized();
        if (item.id == SC_RESTORE)
            action->setEnabled(changed);
        else if (item.id == SC_MAXIMIZE)
            action->setEnabled(!isMaximized());
    }
    const QAction* chosen = menu.exec(where);
    return chosen != nullptr ? static_cast<UINT_PTR>(chosen->data().toULongLong()) : 0;
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event)
{
    ShowSystemMenu(event->globalPos());
}

void DialogWidget::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    PaintWindow(hwnd, *this);
}

void DialogWidget::SendCommand(int id)
{
    CWnd* control = CWnd::FromHandle(hwnd)->GetDlgItem(id);
    ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                  reinterpret_cast<LPARAM>(control != nullptr ? control->m_hWnd : nullptr));
}

// The close box and the window manager's close request are the window menu's Close;
// the window itself closes only through EndDialog.
void DialogWidget::closeEvent(QCloseEvent* event)
{
    event->ignore();
    ::SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE);
}

void DialogWidget::reject()
{
    SendCommand(IDCANCEL);
}

void DialogWidget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first showing places the window and its focus; a window restored from
    // its minimised state keeps both.
    if (m_sizing)
        return;
    // Centred over the owner, or on the screen. Done once shown, when the frame is
    // known.
    QRect frame = frameGeometry();
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner != nullptr)
        frame.moveCenter(owner->frameGeometry().center());
    else if (screen() != nullptr)
        frame.moveCenter(screen()->availableGeometry().center());
    // Wholly on the screen where it fits: the top left corner first, with the title bar.
    if (screen() != nullptr) {
        const QRect available = screen()->availableGeometry();
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    move(frame.topLeft());
    activateWindow();
    if (initialFocus != nullptr)
        initialFocus->setFocus(Qt::OtherFocusReason);
    // The sizes set before the window first appears are its initial layout, not changes.
    m_sizing = true;
}

// Window managers report only the finished size, so each change is offered as a
// proposed rectangle; what the window narrows it to becomes the size and the minimum.
void DialogWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_sizing || m_inSizing)
        return;
    m_inSizing = true;
    const RECT proposed = ScreenRectOf(*this);
    RECT rect = proposed;
    ::SendMessage(hwnd, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&rect));
    if (rect.Width() != proposed.Width() || rect.Height() != proposed.Height()) {
        const QSize frame = frameGeometry().size() - size();
        const QSize client(rect.Width() - frame.width(), rect.Height() - frame.height());
        setMinimumSize(minimumSize().expandedTo(QSize(rect.Width() != proposed.Width() ? client.width() : 0,
                                                      rect.Height() != proposed.Height() ? client.height() : 0)));
        resize(client);
    }
    m_inSizing = false;
}
