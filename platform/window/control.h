#pragma once
// Control: what a window of one kind does by itself, whichever class of the window code
// stands for it. It builds the kind's widget and answers the messages that the window
// code leaves to the default procedure (CWnd::DefWindowProc hands them here), so a
// class of the window code may handle any of them first, as its counterpart would.
// Each window's record holds its own. The kinds, a file each: button_control,
// check_box_control, combo_box_control, edit_control, static_control,
// group_box_control, and a dialog's window, dialog_frame. Layer code only.

#include "platform/system/win_types.h"

#include <QRect>

class QString;
class QWidget;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The window class's name: "Button", "Edit", "ComboBox", "Static" or "Dialog".
    virtual const char* ClassName() const = 0;
    QWidget* Widget() const { return m_widget; }

    // The default procedure. Every kind answers WM_SETTEXT, WM_GETTEXT and
    // WM_GETTEXTLENGTH with its text; a kind adds the messages of its own; anything
    // else is answered 0.
    virtual LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Takes the place and size the template gives, in pixels.
    virtual void Place(const QRect& rect);
    // What a screen reader says the window is.
    virtual void SetAccessibleName(const QString& name);
    // Drops the repaint that waits, as ValidateRect does; only an edit keeps one.
    virtual void Validate() {}

protected:
    explicit Control(QWidget* widget);

    virtual CString Text() const { return {}; }
    virtual void SetText(const CString&) {}
    virtual int TextLength() const { return static_cast<int>(Text().size()); }

    // A message's text: a null one is empty.
    static const char* TextOf(LPARAM lParam) { return lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""; }

    // A title's text as shown: its lines may end in a lone CR, which Qt would not break
    // at.
    static QString ShownTitle(const CString& text);

private:
    QWidget* m_widget;  // owns the record, and so this object, which goes with it
};
