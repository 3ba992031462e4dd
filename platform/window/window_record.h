#pragma once
// What the layer keeps for each widget that a CWnd can stand for: the HWND. Layer
// code only.

#include "platform/system/win_types.h"
#include "platform/window/control.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class CMenu;
class CWnd;
class QTimer;

struct WindowRecord {
    QPointer<QWidget> widget;
    int id = 0;
    DWORD style = 0;
    // What the window does by itself, by its kind: its default procedure.
    std::unique_ptr<Control> control;
    CWnd* permanent = nullptr;        // the object attached to the widget
    std::unique_ptr<CWnd> temporary;  // stands in while none is attached
    std::vector<HWND> children;       // controls, in template order
    std::map<UINT_PTR, QTimer*> timers;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::unique_ptr<CMenu> systemMenu;  // made on first use

    // Records are owned by the control's widget and go with it.
    static HWND Create(std::unique_ptr<Control> control, int id, DWORD style);
    static HWND Of(const QObject* object);
};

// Tells the control's parent window what happened to it: WM_COMMAND with the control's
// id and `code` (BN_CLICKED).
void NotifyParent(QWidget* control, UINT code);

// A widget's rectangle in screen coordinates, a window's with its frame. Positions come
// from the same place for windows and controls, so they agree while a window moves.
RECT ScreenRectOf(const QWidget& widget);

// The widget behind a window; tests use it to post real input events.
QWidget* WidgetOf(HWND hWnd);
QWidget* WidgetOf(const CWnd* window);
