#pragma once
// Keys to characters, as a terminal keyboard gives them: Ctrl with a letter gives its
// control code (Ctrl+A is 1), Ctrl+[ gives 27, Enter 13 (Ctrl+Enter 10), Tab 9,
// Backspace 8 (Ctrl+Backspace 127), Esc 27; any other key gives the characters it types,
// in the code page ('?' for one outside it). Keys that type nothing (Delete, Insert,
// arrows, paging, function, lock and system keys) give none, whatever text the keyboard
// attaches to them: X11 gives Delete the text DEL, for one.

#include <QKeyEvent>
#include <string>

std::string CharactersOfKey(const QKeyEvent& key);
