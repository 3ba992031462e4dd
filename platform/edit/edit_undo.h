#pragma once
// One level of undo, as the classic single-line edit keeps it: the text and selection
// from before the last edit. Undoing swaps them with the present ones, so a second undo
// redoes. Characters typed one after another, and Backspaces or Deletes in a row, make
// one edit; so typing a word and pressing Ctrl+Z takes the whole word away.
//
// A change of the text that did not come through Record (the window setting the text)
// leaves nothing to undo: the copy would no longer be the text before the last edit.

#include "platform/edit/edit_model.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class EditUndo {
public:
    enum class Kind { Typing, Backspace, Delete, Other };

    explicit EditUndo(CEditModel& model);

    // Makes `edit` the last edit; an edit that changes no text leaves the last one.
    void Record(Kind kind, const std::function<void()>& edit);
    bool CanUndo() const;
    void Undo();

private:
    struct State {
        std::string text;
        int anchor = 0;
        int caret = 0;
    };

    State Current() const;
    // Whether an edit of `kind` now goes on with the run of the last edit.
    bool Continues(Kind kind) const;

    CEditModel& m_model;
    State m_before;
    bool m_valid = false;
    Kind m_lastKind = Kind::Other;
    int m_lastCaret = 0;
    std::uint64_t m_revision = 0;  // the text's revision after the last edit
};

}  // namespace platform
