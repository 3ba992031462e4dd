#pragma once
// Keys to characters, as a terminal keyboard gives them: Ctrl with a letter gives its
// control code (Ctrl+A is 1), Ctrl+[ gives 27, Enter 13, Tab 9, Backspace 8, Esc 27;
// any other key gives the characters it types, in the code page ('?' for one outside
// it). Keys that type nothing (arrows, function keys) give none.

#include <QKeyEvent>
#include <string>

std::string CharactersOfKey(const QKeyEvent& key);
