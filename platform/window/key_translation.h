#pragma once
// Keys and input-method commits to characters, as a terminal keyboard gives them: Ctrl
// with a letter gives its control code (Ctrl+A is 1), Ctrl+[ gives 27, Enter 13
// (Ctrl+Enter 10), Tab 9, Backspace 8 (Ctrl+Backspace 127), Esc 27; any other key gives
// the characters it types. Keys that type nothing (Delete, Insert, arrows, paging,
// function, lock and system keys, dead keys) give none, whatever text the keyboard
// attaches to them: X11 gives Delete the text DEL, for one.
//
// The characters are Unicode; TypedBytes turns them into the code page's bytes, and a
// character the code page cannot hold is refused rather than sent as '?' or as
// anything else: an instrument takes a wrong byte as a command.

#include "platform/system/win_types.h"

#include <QKeyEvent>
#include <QString>
#include <string>

// The virtual-key code of a key (VK_LEFT, 'A', VK_F1, ...); 0 for a key that has none
// here, which the window code then never hears of as a key.
UINT VirtualKeyOf(const QKeyEvent& key);
// Shift, Ctrl and Alt as they are with this key, for GetKeyState while its messages are
// handled. Backtab is Shift+Tab, whether or not the event says Shift.
void NoteKeyState(const QKeyEvent& key);

QString CharactersOfKey(const QKeyEvent& key);
// What an input method commits (a dead key or Compose sequence composed, a candidate
// chosen), less control characters: a commit is text, never Enter or Tab.
QString CharactersOfCommit(const QString& commit);

struct TypedBytes {
    std::string bytes;     // the characters the code page holds, in order
    bool refused = false;  // some were left out
};
TypedBytes ToTypedBytes(const QString& characters);
