#pragma once
// What an edit control does with a key or a character once the window layer leaves it
// to the control: caret movement and selection, typing, deleting, and the clipboard.
//
// Only a single-line edit is editable here; a multi-line edit is read-only, so typing
// and pasting never make a line break.

#include "platform/edit_model.h"

#include <Qt>

namespace platform {

class EditCommands {
public:
    EditCommands(CEditModel& model, bool multiLine);

    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);

    void KeyDown(int qtKey, Qt::KeyboardModifiers modifiers);
    void Char(unsigned char ch);

    void Copy();
    void Cut();
    void Paste();

private:
    // Whether Char does anything with the character in this mode.
    bool TakesChar(unsigned char ch) const;
    // Removes the selection, or `range` when nothing is selected.
    void Remove(std::pair<int, int> range);
    void MoveCaret(int target, bool extend);

    CEditModel& m_model;
    bool m_multiLine;
    bool m_readOnly = false;
};

}  // namespace platform
