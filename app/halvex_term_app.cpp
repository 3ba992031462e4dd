#include "app/halvex_term_app.h"

#include "platform/serial/com_names.h"
#include "platform/system/config_folder.h"
#include "ui/halvex_term_dlg.h"
#include "ui/version.h"

CHalvexTermApp theApp;

CHalvexTermApp::CHalvexTermApp() : CWinApp(nullptr) {}

CHalvexTermApp::~CHalvexTermApp() = default;

BOOL CHalvexTermApp::InitInstance()
{
    CWinApp::InitInstance();

    // Before the window object exists: its constructor reads the profile and its port
    // list looks in the ports folder, both in the vendor's configuration folder.
    SetRegistryKey(version::kCompanyName);
    // Before the window exists: the shell ties it to the desktop entry by this name.
    SetAppID(version::kAppId);
    const auto vendorFolder = platform::VendorConfigFolder(m_pszRegistryKey);
    if (vendorFolder.empty())
        platform::SetProgramPorts({.variable = version::kPortsVariable});
    else
        platform::SetProgramPorts({.variable = version::kPortsVariable,
                                   .defaultFolder = vendorFolder / version::kPortsFolder,
                                   .numbersFile = vendorFolder / version::kComNumbersFile});

    CHalvexTermDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;

    // No message loop after the window: the process ends.
    return FALSE;
}
