#include "ui/terminal_dialog_template.h"

#include "platform/window/win_messages.h"
#include "ui/resource.h"

const DialogTemplate& TerminalDialogTemplate()
{
    using K = ControlKind;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    static const DialogTemplate dialog {
        "Halvex Terminal",
        435,
        213,
        8,
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
            DS_SHELLFONT,
        {
            {K::PushButton, IDC_CONNECT, "Connect", 7, 25, 67, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
            {K::ComboBox, IDC_PORT, nullptr, 7, 7, 67, 72, kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
            {K::PushButton, IDCANCEL, "Exit", 7, 190, 67, 16, kChild | WS_TABSTOP | BS_PUSHBUTTON},
            {K::Edit, IDC_COMMAND, nullptr, 100, 17, 264, 14,
             kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
            {K::PushButton, IDOK, "Send", 371, 16, 50, 14, kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON},
            {K::Edit, IDC_TERMINAL, nullptr, 93, 51, 333, 155,
             kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                 ES_READONLY | ES_WANTRETURN},
            {K::CheckBox, IDC_BLIND_CONNECT, "Blind connect", 7, 49, 58, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
            {K::ComboBox, IDC_BAUD, nullptr, 7, 63, 48, 30, WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
            {K::Static, IDC_BAUD_LABEL, "baud", 60, 65, 21, 8, WS_CHILD | WS_GROUP | SS_LEFT},
            {K::Static, IDC_STATIC, "Click inside text area to type directly to instrument.", 97, 42, 172, 8,
             kChild | WS_GROUP | SS_LEFT},
            {K::GroupBox, IDC_STATIC, "Command", 92, 7, 336, 29, kChild | BS_GROUPBOX},
            {K::PushButton, IDC_CLEAR, "Clear", 7, 167, 67, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
            {K::CheckBox, IDC_QUIET_DISCONNECT, "Quiet disconnect", 7, 86, 69, 10,
             kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
        },
        {
            {IDC_BAUD, kDlgInitAddString, "9600"},
            {IDC_BAUD, kDlgInitAddString, "38400"},
            {IDC_BAUD, kDlgInitAddString, "115200"},
        },
    };
    return dialog;
}
