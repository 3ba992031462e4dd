#include "app/halvex_term_app.h"

#include "ui/halvex_term_dlg.h"

namespace {

// Where the profile lives: $XDG_CONFIG_HOME/<this>/<application name>.conf.
constexpr char kRegistryKey[] = "Halvex Zorizerezer";

}  // namespace

CHalvexTermApp theApp;

CHalvexTermApp::CHalvexTermApp() : CWinApp(nullptr) {}

CHalvexTermApp::~CHalvexTermApp() = default;

BOOL CHalvexTermApp::InitInstance()
{
    CWinApp::InitInstance();

    // Before the window object exists: its constructor reads the profile.
    SetRegistryKey(kRegistryKey);

    CHalvexTermDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;

    // No message loop after the window: the process ends.
    return FALSE;
}
