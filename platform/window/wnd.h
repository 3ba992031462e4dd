#pragma once
// CWnd: a window or control as the window code sees it. It stands for one widget of the
// layer (its HWND), sends and receives messages through its class's message map, and
// offers the operations the window code calls on windows: text, state, geometry,
// focus, drawing, timers and icons.

#include "platform/window/menu.h"
#include "platform/window/message_map.h"
#include "platform/system/win_types.h"

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // --- Messages ---
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Looks the message up in the class's map and its bases' maps; an unbound message
    // gets DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // --- Attaching to a widget ---
    // The object that stands for a widget: the one attached to it, or else a temporary
    // one that lives as long as the widget.
    static CWnd* FromHandle(HWND hWnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // --- Children ---
    CWnd* GetDlgItem(int id) const;
    UINT IsDlgButtonChecked(int id) const;

    // --- Text: WM_SETTEXT, WM_GETTEXTLENGTH and WM_GETTEXT ---
    void SetWindowText(const CString& text);
    int GetWindowTextLength() const;
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;

    // --- State ---
    BOOL EnableWindow(BOOL enable = TRUE);  // nonzero when it was disabled before
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int showCommand);  // nonzero when it was visible before
    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL IsIconic() const;

    // --- Geometry, in pixels ---
    void GetWindowRect(RECT* rect) const;  // screen coordinates, frame included
    void GetClientRect(RECT* rect) const;  // client coordinates
    // Position in the parent's client coordinates (top-level: the screen's).
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);

    // --- Drawing ---
    void SetRedraw(BOOL redraw = TRUE);
    void ValidateRect(const RECT* rect);

    // --- Timers: ticks arrive as WM_TIMER with the id ---
    // Ticks by the clock, every `elapse` ms.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* timerProc = nullptr);
    // The poll of serial input: ticks when an open serial device has input or hangs up,
    // steps `elapse` ms apart while input waits, once after a device closes, and is
    // still on a quiet line (timer_pace.h). KillTimer stops it as any timer.
    UINT_PTR SetSerialPollTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // --- The window menu ---
    CMenu* GetSystemMenu(BOOL revert);

    // --- Icons ---
    HICON SetIcon(HICON icon, BOOL bigIcon);

    // --- Assistive technology: what a screen reader says the control is, and a line
    // on how to use it ---
    void SetAccessibleName(const CString& name);
    void SetAccessibleDescription(const CString& description);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

    // The default processing of the message being handled now.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Message {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    Message m_current;
};

// Sends a message to whatever object stands for the widget.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Whether a key (VK_SHIFT, VK_CONTROL, VK_MENU, ...) was down when the key whose
// messages are being handled was pressed: the high bit is set when it was.
SHORT GetKeyState(int virtualKey);
