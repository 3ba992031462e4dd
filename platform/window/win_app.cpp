#include "platform/window/win_app.h"

#include "platform/window/icon.h"
#include "platform/system/profile.h"
#include "platform/window/session_end.h"
#include "platform/window/win_messages.h"

#include <QApplication>
#include <QCursor>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

CWinApp* g_app = nullptr;
// A plain pointer, not an object with a destructor: exit() called from inside the event
// loop (a display plugin does that) must not destroy the application under windows
// that still live.
QApplication* g_gui = nullptr;

CString ExecutableBaseName()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? CString() : executable.stem().string();
}

// What Qt says while the application starts. Without a display it says so in a page of
// advice and then aborts the process; the operator gets one line and status 1 instead.
std::vector<std::pair<QtMsgType, QString>>& StartupMessages()
{
    static std::vector<std::pair<QtMsgType, QString>> messages;
    return messages;
}

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const std::string name = ExecutableBaseName();
        std::fprintf(stderr,
                     "%s: no display to show its window on (set DISPLAY or WAYLAND_DISPLAY; on a machine "
                     "without one, run it under xvfb-run)\n",
                     name.empty() ? "the program" : name.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    StartupMessages().emplace_back(type, qFormatLogMessage(type, context, message));
}

}  // namespace

CWinApp::CWinApp(const char* appName)
{
    if (appName != nullptr)
        m_pszAppName = appName;
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::SetRegistryKey(const char* key)
{
    m_pszRegistryKey = key != nullptr ? key : "";
    m_pszProfileName = m_pszAppName;
}

// Qt gives it to the Wayland compositor as the window's app id.
void CWinApp::SetAppID(const char* appId)
{
    m_pszAppID = appId != nullptr ? appId : "";
    QGuiApplication::setDesktopFileName(QString::fromStdString(m_pszAppID));
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    const auto file = platform::ProfilePath(m_pszRegistryKey, m_pszAppName);
    return static_cast<UINT>(file.empty() ? defaultValue
                                          : platform::ReadProfileInt(file, section, entry, defaultValue));
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value)
{
    const auto file = platform::ProfilePath(m_pszRegistryKey, m_pszAppName);
    return !file.empty() && platform::WriteProfileInt(file, section, entry, value) ? TRUE : FALSE;
}

void CWinApp::DoWaitCursor(int code)
{
    if (code > 0) {
        ++m_waitCursors;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (code < 0 && m_waitCursors > 0) {
        --m_waitCursors;
        QApplication::restoreOverrideCursor();
    }
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return LoadIconResource(id);
}

BOOL AfxWinInit(int& argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return FALSE;
    if (QApplication::instance() == nullptr) {
        const QtMessageHandler previous = qInstallMessageHandler(HoldStartupMessage);
        g_gui = new QApplication(argc, argv);
        qInstallMessageHandler(previous);
        // It started: what Qt said on the way is said now, as it would have been.
        for (const auto& [type, text] : StartupMessages())
            std::fprintf(stderr, "%s\n", qPrintable(text));
        StartupMessages().clear();
    }
    app->m_pszExeName = ExecutableBaseName();
    if (app->m_pszAppName.empty())
        app->m_pszAppName = app->m_pszExeName;
    QApplication::setApplicationName(QString::fromStdString(app->m_pszAppName));
    return TRUE;
}

void AfxWinTerm()
{
    delete g_gui;
    g_gui = nullptr;
}

int AfxWinMain(int argc, char** argv)
{
    if (!AfxWinInit(argc, argv))
        return 1;
    // The main window hears of the session's end first.
    platform::WatchSessionEnd([] {
        if (CWinApp* app = AfxGetApp()) {
            if (app->m_pMainWnd != nullptr && app->m_pMainWnd->m_hWnd != nullptr)
                app->m_pMainWnd->SendMessage(WM_ENDSESSION, TRUE, 0);
            app->ExitInstance();
        }
    });
    CWinApp* app = AfxGetApp();
    const int status = app->InitInstance() ? QApplication::exec() : 0;
    const int exitStatus = app->ExitInstance();
    AfxWinTerm();
    return status != 0 ? status : exitStatus;
}
