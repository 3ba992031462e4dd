#pragma once
// CEchoEdit: the transcript as a typing surface. It wants every key, so Enter and Tab
// arrive as characters; each character typed goes to the instrument through the owning
// window, with local echo. Ctrl+A selects all, Ctrl+C copies, Ctrl+V sends the
// clipboard's text; Esc still leaves the window.

#include "platform/window/edit.h"

class CHalvexTermDlg;

class CEchoEdit : public CEdit {
public:
    CEchoEdit();
    ~CEchoEdit() override;

    CHalvexTermDlg* m_pOwner;  // not owned; set by the window before it takes input

    // An echoed Backspace at the end takes the character before it along, as it took
    // that character off the instrument's line.
    void EraseEchoedBackspace();
    // The last line is empty: the text is, or it ends with a line end.
    bool AtLineStart();

protected:
    UINT OnGetDlgCode();
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()

private:
    void Paste();
};
