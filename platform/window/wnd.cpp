#include "platform/window/wnd.h"

#include "platform/system/code_page.h"
#include "platform/window/icon_qt.h"
#include "platform/serial/timer_pace.h"
#include "platform/window/window_record.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QVariant>
#include <algorithm>

namespace {

constexpr char kRecordProperty[] = "windowRecord";

// Owns a widget's record as a child object, so the record goes with the widget and no
// object is left pointing at a widget that is gone.
class RecordHolder : public QObject {
public:
    explicit RecordHolder(QWidget* widget) : QObject(widget) {}
    ~RecordHolder() override
    {
        if (record.permanent != nullptr)
            record.permanent->m_hWnd = nullptr;
        if (record.temporary)
            record.temporary->m_hWnd = nullptr;
    }
    WindowRecord record;
};

RECT ToRect(const QRect& rect)
{
    return RECT {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

}  // namespace

// --- WindowRecord ---

HWND WindowRecord::Create(std::unique_ptr<Control> control, int id, DWORD style)
{
    QWidget* widget = control->Widget();
    auto* holder = new RecordHolder(widget);
    holder->record.widget = widget;
    holder->record.id = id;
    holder->record.style = style;
    holder->record.control = std::move(control);
    widget->setProperty(kRecordProperty, QVariant::fromValue(static_cast<void*>(&holder->record)));
    return &holder->record;
}

HWND WindowRecord::Of(const QObject* object)
{
    for (; object != nullptr; object = object->parent()) {
        const QVariant value = object->property(kRecordProperty);
        if (value.isValid())
            return static_cast<HWND>(value.value<void*>());
    }
    return nullptr;
}

namespace {

// Where a widget's client area starts on the screen, taken from the window's own
// geometry, which Qt updates together with its size; mapToGlobal may run ahead of it
// while a window is being moved and resized at once.
QPoint ScreenOrigin(const QWidget& widget)
{
    const QWidget* window = widget.window();
    return window->geometry().topLeft() + widget.mapTo(window, QPoint(0, 0));
}

}  // namespace

RECT ScreenRectOf(const QWidget& widget)
{
    QRect rect(ScreenOrigin(widget), widget.size());
    if (widget.isWindow() && widget.windowHandle() != nullptr) {
        const QMargins frame = widget.windowHandle()->frameMargins();
        rect.adjust(-frame.left(), -frame.top(), frame.right(), frame.bottom());
    }
    return ToRect(rect);
}

QWidget* WidgetOf(HWND hWnd)
{
    return hWnd != nullptr ? hWnd->widget.data() : nullptr;
}

QWidget* WidgetOf(const CWnd* window)
{
    return window != nullptr ? WidgetOf(window->m_hWnd) : nullptr;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* target = CWnd::FromHandle(hWnd);
    return target != nullptr ? target->WindowProc(message, wParam, lParam) : 0;
}

void NotifyParent(QWidget* control, UINT code)
{
    HWND self = WindowRecord::Of(control);
    if (self == nullptr || control->parentWidget() == nullptr)
        return;
    ::SendMessage(WindowRecord::Of(control->parentWidget()), WM_COMMAND,
                  MAKEWPARAM(static_cast<unsigned>(self->id), code), reinterpret_cast<LPARAM>(self));
}

// --- CWnd: messages ---

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd != nullptr && m_hWnd->permanent == this)
        m_hWnd->permanent = nullptr;
}

const MessageMap* CWnd::GetThisMessageMap()
{
    static const MessageMap* const map = new MessageMap {nullptr, {}};
    return map;
}

const MessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handlers may call Default() and may be re-entered through nested modal loops, so
    // the message being handled is kept per call.
    const Message outer = m_current;
    m_current = {message, wParam, lParam};
    const MessageMapEntry* found = nullptr;
    for (const MessageMap* map = GetMessageMap(); map != nullptr && found == nullptr;
         map = map->base != nullptr ? map->base() : nullptr) {
        for (const auto& entry : map->entries) {
            if (entry.Matches(message, wParam)) {
                found = &entry;
                break;
            }
        }
    }
    const LRESULT result =
        found != nullptr ? found->invoke(*this, wParam, lParam) : DefWindowProc(message, wParam, lParam);
    m_current = outer;
    return result;
}

LRESULT CWnd::Default()
{
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr || !m_hWnd->control)
        return 0;
    return m_hWnd->control->WindowProc(m_hWnd, message, wParam, lParam);
}

// --- Attaching ---

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    if (hWnd->permanent != nullptr)
        return hWnd->permanent;
    if (!hWnd->temporary) {
        hWnd->temporary = std::make_unique<CWnd>();
        hWnd->temporary->m_hWnd = hWnd;
    }
    return hWnd->temporary.get();
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (parent == nullptr || parent->m_hWnd == nullptr || m_hWnd != nullptr)
        return FALSE;
    for (HWND child : parent->m_hWnd->children) {
        if (child->id == static_cast<int>(id) && child->permanent == nullptr) {
            child->permanent = this;
            m_hWnd = child;
            return TRUE;
        }
    }
    return FALSE;
}

// --- Children ---

CWnd* CWnd::GetDlgItem(int id) const
{
    if (m_hWnd == nullptr)
        return nullptr;
    for (HWND child : m_hWnd->children)
        if (child->id == id)
            return FromHandle(child);
    return nullptr;
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* button = GetDlgItem(id);
    return button != nullptr ? static_cast<UINT>(button->SendMessage(BM_GETCHECK)) : 0;
}

// --- Text ---

void CWnd::SetWindowText(const CString& text)
{
    SendMessage(WM_SETTEXT, text.size(), reinterpret_cast<LPARAM>(text.c_str()));
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH));
}

// Asked for its length first, the window copies its text and a NUL; bytes after a NUL
// in the text come along, as the copy's count says.
void CWnd::GetWindowText(CString& text) const
{
    text.assign(static_cast<std::size_t>(std::max(0, GetWindowTextLength())) + 1, '\0');
    const LRESULT copied = ::SendMessage(m_hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, static_cast<LRESULT>(text.size()) - 1)));
}

CString CWnd::GetWindowText() const
{
    CString text;
    GetWindowText(text);
    return text;
}

// --- State ---

BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* widget = WidgetOf(m_hWnd);
    if (widget == nullptr)
        return FALSE;
    const BOOL wasDisabled = widget->testAttribute(Qt::WA_Disabled) ? TRUE : FALSE;
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* widget = WidgetOf(m_hWnd);
    return widget != nullptr && !widget->testAttribute(Qt::WA_Disabled) ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int showCommand)
{
    QWidget* widget = WidgetOf(m_hWnd);
    if (widget == nullptr)
        return FALSE;
    const BOOL wasVisible = widget->isHidden() ? FALSE : TRUE;
    widget->setVisible(showCommand != SW_HIDE);
    return wasVisible;
}

CWnd* CWnd::SetFocus()
{
    CWnd* previous = GetFocus();
    if (QWidget* widget = WidgetOf(m_hWnd))
        widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(WindowRecord::Of(QApplication::focusWidget()));
}

BOOL CWnd::IsIconic() const
{
    QWidget* widget = WidgetOf(m_hWnd);
    return widget != nullptr && widget->window()->isMinimized() ? TRUE : FALSE;
}

// --- Geometry ---

void CWnd::GetWindowRect(RECT* rect) const
{
    QWidget* widget = WidgetOf(m_hWnd);
    if (widget == nullptr || rect == nullptr)
        return;
    *rect = ScreenRectOf(*widget);
}

void CWnd::GetClientRect(RECT* rect) const
{
    QWidget* widget = WidgetOf(m_hWnd);
    if (widget != nullptr && rect != nullptr)
        *rect = RECT {0, 0, widget->width(), widget->height()};
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* widget = WidgetOf(m_hWnd);
    if (widget == nullptr)
        return FALSE;
    if ((flags & SWP_NOMOVE) == 0)
        widget->move(x, y);
    if ((flags & SWP_NOSIZE) == 0) {
        // A window's outer size includes its frame; Qt sizes the client area.
        const QSize frame = widget->isWindow() ? widget->frameGeometry().size() - widget->size() : QSize(0, 0);
        widget->resize(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
    }
    return TRUE;
}

// --- Drawing ---

void CWnd::SetRedraw(BOOL redraw)
{
    SendMessage(WM_SETREDRAW, static_cast<WPARAM>(redraw));
}

void CWnd::ValidateRect(const RECT*)
{
    if (m_hWnd != nullptr && m_hWnd->control)
        m_hWnd->control->Validate();
}

// --- Timers ---

namespace {

// The window's timer `id`, made on first use; its ticks arrive as WM_TIMER.
QTimer* TimerOf(HWND hWnd, UINT_PTR id)
{
    QWidget* widget = WidgetOf(hWnd);
    if (widget == nullptr)
        return nullptr;
    QTimer*& timer = hWnd->timers[id];
    if (timer == nullptr) {
        timer = new QTimer(widget);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, widget, [hWnd, id] { ::SendMessage(hWnd, WM_TIMER, id); });
        QObject::connect(timer, &QObject::destroyed, [timer] { platform::ForgetTimer(timer); });
    }
    return timer;
}

}  // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    QTimer* timer = TimerOf(m_hWnd, id);
    if (timer == nullptr)
        return 0;
    platform::StartTimer(timer, static_cast<int>(elapse));
    return id;
}

UINT_PTR CWnd::SetSerialPollTimer(UINT_PTR id, UINT elapse)
{
    QTimer* timer = TimerOf(m_hWnd, id);
    if (timer == nullptr)
        return 0;
    HWND hWnd = m_hWnd;
    platform::StartSerialPoll(timer, static_cast<int>(elapse), [hWnd, id] { ::SendMessage(hWnd, WM_TIMER, id); });
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    if (m_hWnd == nullptr)
        return FALSE;
    const auto it = m_hWnd->timers.find(id);
    if (it == m_hWnd->timers.end())
        return FALSE;
    return platform::StopTimer(it->second) ? TRUE : FALSE;
}

// --- The window menu ---

CMenu* CWnd::GetSystemMenu(BOOL revert)
{
    if (m_hWnd == nullptr)
        return nullptr;
    if (m_hWnd->systemMenu == nullptr || revert) {
        auto menu = std::make_unique<CMenu>();
        const bool sizable = (m_hWnd->style & WS_THICKFRAME) != 0;
        if (sizable)
            menu->AppendMenu(MF_STRING, SC_RESTORE, "&Restore");
        if ((m_hWnd->style & WS_MINIMIZEBOX) != 0 && sizable)
            menu->AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
        if ((m_hWnd->style & WS_MAXIMIZEBOX) != 0 && sizable)
            menu->AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        if (menu->GetMenuItemCount() > 0)
            menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
        m_hWnd->systemMenu = std::move(menu);
    }
    return m_hWnd->systemMenu.get();
}

// --- Icons ---

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    if (m_hWnd == nullptr)
        return nullptr;
    HICON& slot = bigIcon ? m_hWnd->bigIcon : m_hWnd->smallIcon;
    HICON previous = slot;
    slot = icon;
    if (QWidget* widget = WidgetOf(m_hWnd); widget != nullptr && icon != nullptr)
        widget->setWindowIcon(QIconOf(icon));
    return previous;
}

void CWnd::SetAccessibleName(const CString& name)
{
    if (m_hWnd != nullptr && m_hWnd->control)
        m_hWnd->control->SetAccessibleName(platform::CodePageToQString(name));
}

void CWnd::SetAccessibleDescription(const CString& description)
{
    if (QWidget* widget = WidgetOf(m_hWnd))
        widget->setAccessibleDescription(platform::CodePageToQString(description));
}
