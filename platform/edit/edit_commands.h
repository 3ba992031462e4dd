#pragma once
// What an edit control does with a key or a character once the window layer leaves it
// to the control: caret movement and selection, typing, deleting, one level of undo,
// and the clipboard and the primary selection.
//
// Only a single-line edit is editable here; a multi-line edit is read-only, so typing
// and pasting never make a line break.

#include "platform/edit/edit_model.h"
#include "platform/edit/edit_undo.h"
#include "platform/system/win_types.h"

#include <functional>
#include <string_view>

namespace platform {

class EditCommands {
public:
    EditCommands(CEditModel& model, bool multiLine);

    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);

    // A virtual-key code, with Shift and Ctrl as they were when it was pressed.
    void KeyDown(UINT key, bool shift, bool ctrl);
    void Char(unsigned char ch);

    void Copy();
    void Cut();
    void Paste();
    bool CanUndo() const;
    void Undo();
    void SelectAll();
    // Puts the first line of `text` (in the code page) at `position`, as one edit: what a
    // middle click pastes or a drag drops there. Like Paste, it takes a text up to its
    // first line break or NUL, and refuses one the line cannot take whole.
    void InsertAt(int position, std::string_view text);
    // What tells the user a paste or a drop was refused (the window layer's beep).
    void SetRefusal(std::function<void()> refuse) { m_refuse = std::move(refuse); }
    // Where the platform has a primary selection (X11), the selected text becomes it, so
    // that a middle click pastes it in any program. Called when the user selects.
    void OfferSelection();

private:
    // Whether Char does anything with the character in this mode.
    bool TakesChar(unsigned char ch) const;
    void Type(char ch);
    // Removes the selection, or `range` when nothing is selected.
    void Remove(std::pair<int, int> range);
    void RemoveAsEdit(EditUndo::Kind kind, std::pair<int, int> range);
    void ReplaceSelection(std::string_view text);
    bool Fits(std::string_view text, int replaced);
    void MoveCaret(int target, bool extend);

    CEditModel& m_model;
    bool m_multiLine;
    bool m_readOnly = false;
    EditUndo m_undo;
    std::function<void()> m_refuse;
};

}  // namespace platform
