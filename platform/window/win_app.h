#pragma once
// CWinApp: the application object. There is one; the program's entry point derives its
// names, creates the GUI application and calls InitInstance.
//
// The application name is the executable's file name without folder and extension, so
// a renamed executable keeps a profile of its own. The profile is an INI file under the
// registry key: $XDG_CONFIG_HOME/<registry key>/<application name>.conf.

#include "platform/window/wnd.h"

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    void SetRegistryKey(const char* key);
    // The desktop entry the windows belong to (its file name without ".desktop"): the
    // shell shows the entry's icon and name for them. Call before the first window.
    void SetAppID(const char* appId);
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);

    // 1 begins a wait cursor, -1 ends one; they nest.
    void DoWaitCursor(int code);
    HICON LoadIcon(UINT id) const;

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    CString m_pszExeName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
    CString m_pszAppID;

private:
    int m_waitCursors = 0;
};

CWinApp* AfxGetApp();

// Creates the GUI application and derives the names from the running executable; the
// entry point calls it, and tests that build windows call it instead.
BOOL AfxWinInit(int& argc, char** argv);

// Ends the GUI application that AfxWinInit created.
void AfxWinTerm();

// The entry point: AfxWinInit, InitInstance, the message loop if InitInstance asked for
// one, ExitInstance. Returns the process's exit status.
int AfxWinMain(int argc, char** argv);

// Ends a wait cursor begun by the same scope, on every way out of it.
class CWaitCursor {
public:
    CWaitCursor() { AfxGetApp()->DoWaitCursor(1); }
    ~CWaitCursor() { AfxGetApp()->DoWaitCursor(-1); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
