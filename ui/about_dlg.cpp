/*
 * Builds the About box from a template held in code. The constructor hands AboutTemplate() to
 * CDialog with no parent, and the template takes its title and notice from strings put together
 * once at start-up.
 */
#include "ui/about_dlg.h"

#include "platform/window/win_messages.h"
#include "ui/resource.h"
#include "ui/version.h"

namespace {

constexpr DWORD SS_ICON = 0x0003;
// Shows an '&' in the text as it is; without it a static control underlines the next letter
// instead.
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD DS_MODALFRAME = 0x80;

const std::string kTitle = std::string(version::kProductName) + " v" + version::kShortVersion;
const std::string kLegalNotice = std::string("Copyright (C) 2026 ") + version::kCompanyName +
                                 ". All rights reserved.\r"
                                 "Provided as is, without warranty of any kind.";

const DialogTemplate& AboutTemplate()
{
    using K = ControlKind;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    // Built on the first call and kept for the run, so the returned reference stays valid. The
    // strings whose c_str() it is given must exist before that call.
    static const DialogTemplate dialog {
        "About HalvexTerm",
        235,
        55,
        8,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT,
        {
            {K::Icon, IDC_STATIC, nullptr, 11, 17, 20, 20, kChild | SS_ICON, IDR_MAINFRAME},
            {K::Static, IDC_STATIC, kTitle.c_str(), 40, 10, 119, 8, kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX},
            {K::Static, IDC_STATIC, kLegalNotice.c_str(), 40, 25, 188, 23, kChild | WS_GROUP | SS_LEFT},
            {K::PushButton, IDOK, "OK", 178, 7, 50, 16, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
        },
        {},
    };
    return dialog;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(AboutTemplate(), nullptr) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
}
