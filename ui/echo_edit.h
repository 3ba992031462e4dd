#pragma once
// CEchoEdit: the transcript as a typing surface. Every character typed into it goes to
// the instrument through the owning window, with local echo.

#include "platform/edit.h"

class CHalvexTermDlg;

class CEchoEdit : public CEdit {
public:
    CEchoEdit();
    ~CEchoEdit() override;

    CHalvexTermDlg* m_pOwner;  // not owned; set by the window before it takes input
};
