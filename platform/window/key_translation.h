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

#include <QKeyEvent>
#include <QString>
#include <string>

QString CharactersOfKey(const QKeyEvent& key);
// What an input method commits (a dead key or Compose sequence composed, a candidate
// chosen), less control characters: a commit is text, never Enter or Tab.
QString CharactersOfCommit(const QString& commit);

struct TypedBytes {
    std::string bytes;     // the characters the code page holds, in order
    bool refused = false;  // some were left out
};
TypedBytes ToTypedBytes(const QString& characters);
