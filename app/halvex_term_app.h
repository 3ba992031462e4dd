#pragma once
// The application object: runs the terminal window as a modal dialog and ends when it
// closes.

#include "platform/window/win_app.h"

class CHalvexTermApp : public CWinApp {
public:
    CHalvexTermApp();
    ~CHalvexTermApp() override;

    BOOL InitInstance() override;
};

extern CHalvexTermApp theApp;
