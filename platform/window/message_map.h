/*
 * Wraps typed member functions in table entries that all take a CWnd, a wParam and an lParam. The
 * ON_ macros call the templates below, each of which records a message and a lambda that unpacks
 * the parameters, calls the handler and makes the LRESULT. BEGIN_MESSAGE_MAP and END_MESSAGE_MAP
 * gather the entries into one static table for the class, linked to its base's. The virtual
 * GetMessageMap gives the table of the object's own class, from which a search can go on through
 * base.
 */
#pragma once
// Message maps: each window class keeps one table binding messages, and BN_CLICKED
// commands of control ids, to its member functions. A message that no table of the
// class or its bases names gets the window's default processing.

#include "platform/window/win_messages.h"

#include <functional>
#include <vector>

// The declaration is enough here: the cast in As is checked when a table instantiates it, so the
// source file with the table needs the full class.
class CWnd;

struct MessageMapEntry {
    UINT message;
    UINT code;  // WM_COMMAND: the notification code
    int id;     // WM_COMMAND: the control id
    std::function<LRESULT(CWnd&, WPARAM, LPARAM)> invoke;

    bool Matches(UINT msg, WPARAM wParam) const
    {
        if (msg != message)
            return false;
        // For WM_COMMAND the low word of wParam is the control id and the high word the
        // notification code. The id is widened as a signed short, so an id of -1, sent as 0xFFFF,
        // equals -1 again; ids must therefore fit in a short. For other messages id and code play
        // no part.
        return msg != WM_COMMAND ||
               (static_cast<int>(static_cast<short>(LOWORD(wParam))) == id && HIWORD(wParam) == code);
    }
};

struct MessageMap {
    // A function rather than a pointer to the table: each table is built at the first call, so
    // linking to the base's does not depend on its having been built.
    const MessageMap* (*base)();
    std::vector<MessageMapEntry> entries;
};

namespace message_map {

// Unchecked: the window must really be a T. That holds while entries are taken from the window's
// own GetMessageMap or the bases it links to.
template <class T>
T& As(CWnd& window)
{
    return static_cast<T&>(window);
}

// The macros name T explicitly instead of having it deduced, so a handler inherited from a base
// class converts to a member pointer of T.
template <class T>
MessageMapEntry Command(int id, UINT code, void (T::*handler)())
{
    return {WM_COMMAND, code, id, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                (As<T>(w).*handler)();
                return 0;
            }};
}

template <class T>
MessageMapEntry Timer(void (T::*handler)(UINT_PTR))
{
    return {WM_TIMER, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM) -> LRESULT {
                (As<T>(w).*handler)(wParam);
                return 0;
            }};
}

template <class T>
MessageMapEntry DeviceChange(BOOL (T::*handler)(UINT, DWORD_PTR))
{
    return {WM_DEVICECHANGE, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                // The handler's BOOL is itself the answer to the message, unlike the void
                // handlers, whose entries supply a fixed one.
                return (As<T>(w).*handler)(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
            }};
}

template <class T>
MessageMapEntry SysCommand(void (T::*handler)(UINT, LPARAM))
{
    return {WM_SYSCOMMAND, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (As<T>(w).*handler)(static_cast<UINT>(wParam), lParam);
                return 0;
            }};
}

template <class T>
MessageMapEntry Paint(void (T::*handler)())
{
    return {WM_PAINT, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                (As<T>(w).*handler)();
                return 0;
            }};
}

template <class T>
MessageMapEntry QueryDragIcon(HCURSOR (T::*handler)())
{
    return {WM_QUERYDRAGICON, 0, 0,
            [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT { return reinterpret_cast<LRESULT>((As<T>(w).*handler)()); }};
}

// lParam carries the address of the sender's rectangle, so what the handler changes in it reaches
// the sender; TRUE says the message was processed.
template <class T>
MessageMapEntry Sizing(void (T::*handler)(UINT, RECT*))
{
    return {WM_SIZING, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (As<T>(w).*handler)(static_cast<UINT>(wParam), reinterpret_cast<RECT*>(lParam));
                return TRUE;
            }};
}

// A key message: the character or the virtual-key code, the repeat count and the flags.
template <class T>
MessageMapEntry Keystroke(UINT message, void (T::*handler)(UINT, UINT, UINT))
{
    return {message, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                // The low word is the repeat count and the high word the flags: 0x01500002 gives a
                // count of 2 and flags of 0x0150.
                const auto flags = static_cast<std::uintptr_t>(lParam);
                (As<T>(w).*handler)(static_cast<UINT>(wParam), LOWORD(flags), HIWORD(flags));
                return 0;
            }};
}

template <class T>
MessageMapEntry EndSession(void (T::*handler)(BOOL))
{
    return {WM_ENDSESSION, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM) -> LRESULT {
                (As<T>(w).*handler)(wParam != 0 ? TRUE : FALSE);
                return 0;
            }};
}

// Any message, its parameters as they come.
template <class T>
MessageMapEntry Message(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM))
{
    return {message, 0, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                return (As<T>(w).*handler)(wParam, lParam);
            }};
}

template <class T>
MessageMapEntry GetDlgCode(UINT (T::*handler)())
{
    return {WM_GETDLGCODE, 0, 0,
            [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT { return static_cast<LRESULT>((As<T>(w).*handler)()); }};
}

}  // namespace message_map

// GetThisMessageMap must be reachable from derived classes, whose tables take its address. The
// macro leaves the class in protected access, so public or private members after it need their own
// specifier.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const MessageMap* GetThisMessageMap(); \
    const MessageMap* GetMessageMap() const override;

// The two macros open and close one braced table between them; kept as written.
// clang-format off
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }       \
    const MessageMap* theClass::GetThisMessageMap()                                         \
    {                                                                                       \
        using ThisClass [[maybe_unused]] = theClass;                                        \
        /* Never destroyed: a window may still dispatch while exit handlers run. */         \
        static const MessageMap* const map = new MessageMap {&baseClass::GetThisMessageMap, {

#define END_MESSAGE_MAP() \
    }};                   \
    return map;           \
    }
// clang-format on

#define ON_MESSAGE(message, memberFxn) message_map::Message<ThisClass>(message, memberFxn),
// The comma at the end belongs to the macro: entries follow one another without punctuation, and
// the braced list accepts the last comma.
#define ON_COMMAND(id, memberFxn) message_map::Command<ThisClass>(id, BN_CLICKED, memberFxn),
#define ON_BN_CLICKED(id, memberFxn) message_map::Command<ThisClass>(id, BN_CLICKED, memberFxn),
// The ON_WM_ macros take no handler name, so the class must have a member of exactly the name used
// here, with the signature its template expects.
#define ON_WM_TIMER() message_map::Timer<ThisClass>(&ThisClass::OnTimer),
#define ON_WM_DEVICECHANGE() message_map::DeviceChange<ThisClass>(&ThisClass::OnDeviceChange),
#define ON_WM_SYSCOMMAND() message_map::SysCommand<ThisClass>(&ThisClass::OnSysCommand),
#define ON_WM_PAINT() message_map::Paint<ThisClass>(&ThisClass::OnPaint),
#define ON_WM_QUERYDRAGICON() message_map::QueryDragIcon<ThisClass>(&ThisClass::OnQueryDragIcon),
#define ON_WM_SIZING() message_map::Sizing<ThisClass>(&ThisClass::OnSizing),
#define ON_WM_CHAR() message_map::Keystroke<ThisClass>(WM_CHAR, &ThisClass::OnChar),
#define ON_WM_KEYDOWN() message_map::Keystroke<ThisClass>(WM_KEYDOWN, &ThisClass::OnKeyDown),
#define ON_WM_ENDSESSION() message_map::EndSession<ThisClass>(&ThisClass::OnEndSession),
#define ON_WM_GETDLGCODE() message_map::GetDlgCode<ThisClass>(&ThisClass::OnGetDlgCode),
