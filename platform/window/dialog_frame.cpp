/*
 * Answers what the dialog's own classes leave unhandled. Closing runs as a chain of messages,
 * SC_CLOSE to WM_CLOSE to WM_COMMAND with IDCANCEL, so the dialog's command handler decides
 * whether the window ends.
 */
#include "platform/window/dialog_frame.h"

#include "platform/system/code_page.h"
#include "platform/window/paint_dc.h"
#include "platform/window/paint_target.h"
#include "platform/window/win_messages.h"
#include "platform/window/wnd.h"

#include <QPainter>
#include <QWidget>

DialogFrame::DialogFrame(QWidget* window) : Control(window) {}

LRESULT DialogFrame::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* window = Widget();
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits are dropped before comparing, so 0xF063 still counts as SC_CLOSE,
        // 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return ::SendMessage(hWnd, WM_CLOSE);
        case SC_MINIMIZE: window->showMinimized(); return 0;
        case SC_MAXIMIZE: window->showMaximized(); return 0;
        case SC_RESTORE: window->showNormal(); return 0;
        default: return 0;
        }
    case WM_CLOSE: {
        CWnd* cancel = CWnd::FromHandle(hWnd)->GetDlgItem(IDCANCEL);
        // Without a Cancel button the command is still sent, with a null control handle.
        if (cancel == nullptr || cancel->IsWindowEnabled())
            ::SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(cancel != nullptr ? cancel->m_hWnd : nullptr));
        return 0;
    }
    case WM_DEVICECHANGE:
    // The proposed rectangle is left untouched, so DialogWidget::resizeEvent finds no difference
    // and keeps the size.
    case WM_SIZING: return TRUE;
    case WM_ICONERASEBKGND:
        // A null device context paints nothing, yet the answer is still TRUE.
        if (auto* dc = reinterpret_cast<HDC>(wParam))
            dc->painter.fillRect(window->rect(), window->palette().window());
        return TRUE;
    default: return Control::WindowProc(hWnd, message, wParam, lParam);
    }
}

CString DialogFrame::Text() const
{
    return platform::QStringToCodePage(Widget()->windowTitle());
}

void DialogFrame::SetText(const CString& text)
{
    Widget()->setWindowTitle(platform::CodePageToQString(text));
}
