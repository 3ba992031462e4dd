#pragma once
// Where the caret goes for each navigation key, and which bytes Delete, Backspace and a
// double-click take, in the edit control's terms: a line break is one step, and words
// are separated by blanks.

#include "platform/edit/edit_model.h"

#include <utility>

namespace platform {

enum class CaretMove {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
};

// The position the caret moves to from where it is now. Up and Down keep the screen
// column as near as the target line allows.
int CaretTarget(const CEditModel& model, CaretMove move);

using TextRange = std::pair<int, int>;  // [first, second)

// The word, or the run of blanks, that holds `position`.
TextRange WordAround(const CEditModel& model, int position);
// What Delete removes behind `position` and Backspace removes in front of it when
// nothing is selected; empty at the text's ends.
TextRange CharAfter(const CEditModel& model, int position);
TextRange CharBefore(const CEditModel& model, int position);

}  // namespace platform
