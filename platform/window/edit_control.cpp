/*
 * Turns the messages sent to an edit control into calls on the CEditModel behind a Qt EditView, or
 * on the view itself for keys, copying and terminal mode. CreateView builds the view from the
 * record's style bits and hands it to the Control base; m_view is a typed pointer to that same
 * widget. WindowProc unpacks wParam and lParam, which for some messages carry pointers, and leaves
 * messages it does not name to Control::WindowProc. The text, length and validation overrides use
 * the same model, so both routes see one state.
 */
#include "platform/window/edit_control.h"

#include "platform/edit/edit_view.h"
#include "platform/edit/edit_view_accessible.h"
#include "platform/window/message_box.h"
#include "platform/window/win_messages.h"
#include "platform/window/wnd.h"

#include <cstring>

namespace {

using platform::EditView;

EditView* CreateView(const ControlRecord& record, QWidget* parent)
{
    platform::InstallEditViewAccessibility();
    auto* view = new EditView(
        (record.style & ES_MULTILINE) != 0 ? EditView::Kind::MultiLine : EditView::Kind::SingleLine, parent);
    view->SetReadOnly((record.style & ES_READONLY) != 0);
    view->setFrameShape((record.style & WS_BORDER) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
    // Always on or always off, never as needed, so the width left for text does not change when
    // the text outgrows the page.
    view->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    view->SetRefusal([] { MessageBeep(MB_OK); });
    return view;
}

}  // namespace

// The base is constructed before m_view, so Widget() already gives the view made by CreateView,
// and the downcast to EditView holds.
EditControl::EditControl(const ControlRecord& record, QWidget* parent)
    : Control(CreateView(record, parent)),
      m_view(static_cast<EditView*>(Widget()))
{
}

LRESULT EditControl::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CEditModel& model = m_view->Model();
    switch (message) {
    // Going through unsigned char keeps a byte above 127 positive: 0xE9 arrives as 233, not as a
    // negative number.
    case WM_CHAR: m_view->DefaultChar(static_cast<unsigned char>(wParam)); return 0;
    case WM_KEYDOWN:
        // A key that is down has the top bit of its SHORT set, hence the test for a negative
        // value. The state is what NoteKeyState last recorded, so that call has to come before
        // this message.
        m_view->DefaultKeyDown(static_cast<UINT>(wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
        return 0;
    case WM_COPY: m_view->CopySelection(); return 0;
    case WM_SETREDRAW: model.SetRedraw(wParam != 0); return 0;
    case EM_GETSEL: return GetSel(reinterpret_cast<DWORD*>(wParam), reinterpret_cast<DWORD*>(lParam));
    case EM_SETSEL:
        // wParam is unsigned; the step through the signed LPARAM brings a start of -1 back as -1.
        model.SetSel(static_cast<int>(static_cast<LPARAM>(wParam)), static_cast<int>(lParam), true);
        return 0;
    case EM_SCROLLCARET: model.ScrollCaret(); return TRUE;
    case EM_REPLACESEL:
        // What the window code puts in is no edit of the user's: wParam (whether it can
        // be undone) changes nothing.
        model.ReplaceSel(TextOf(lParam));
        return 0;
    case EM_GETLINECOUNT: return model.GetLineCount();
    case EM_GETLINE: return GetLine(static_cast<int>(wParam), reinterpret_cast<char*>(lParam));
    case EM_LINESCROLL:
        // The parameters are crossed: lines come in lParam and characters in wParam, while the
        // model takes lines first. Either may be negative.
        model.LineScroll(static_cast<int>(lParam), static_cast<int>(static_cast<LPARAM>(wParam)));
        return TRUE;
    case EM_GETFIRSTVISIBLELINE: return model.GetFirstVisibleLine();
    case EM_GETPAGELINES: return model.GetPageLines();
    case EM_SETLIMITTEXT: model.SetLimitText(static_cast<int>(wParam)); return 0;
    case EM_GETLIMITTEXT: return model.GetLimitText();
    case EM_SETTERMINAL: m_view->SetTerminal(wParam != 0); return 0;
    default: return Control::WindowProc(hWnd, message, wParam, lParam);
    }
}

// The selection's ends into what the pointers point at, when given; both in the answer
// too, while they fit in a WORD each (else -1).
LRESULT EditControl::GetSel(DWORD* start, DWORD* end) const
{
    int first = 0;
    int last = 0;
    m_view->Model().GetSel(first, last);
    if (start != nullptr)
        *start = static_cast<DWORD>(first);
    if (end != nullptr)
        *end = static_cast<DWORD>(last);
    // The ends are ordered, so testing the last one covers both. A selection from 3 to 5 answers
    // 0x00050003; one from 10 to 70000 answers -1, and only the pointers carry its ends.
    if (last > 0xFFFF)
        return -1;
    return static_cast<LRESULT>(MAKEWPARAM(static_cast<unsigned>(first), static_cast<unsigned>(last)));
}

// The buffer's first WORD says how many characters it takes; the line is copied over
// it, with no terminating NUL.
LRESULT EditControl::GetLine(int index, char* buffer) const
{
    if (buffer == nullptr)
        return 0;
    WORD size = 0;
    // Copied bytewise because a char buffer need not be aligned for a WORD, and before GetLine
    // writes the line over it. Being a WORD, the size cannot ask for more than 65535 characters.
    std::memcpy(&size, buffer, sizeof size);
    return m_view->Model().GetLine(index, buffer, size);
}

void EditControl::Validate()
{
    m_view->Model().ValidateRect();
}

CString EditControl::Text() const
{
    return m_view->Model().GetWindowText();
}

void EditControl::SetText(const CString& text)
{
    m_view->Model().SetWindowText(text);
}

int EditControl::TextLength() const
{
    return m_view->Model().GetWindowTextLength();
}
