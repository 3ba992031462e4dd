#pragma once
// Text that comes from outside the program - process, group and user names, device and
// folder paths, what an adapter says of itself - made safe to show: anyone may choose
// it, so nothing in it may steer, hide or reorder the text around it. Whoever shows it
// shows it as plain text, never as markup.

#include <cstddef>
#include <string>
#include <string_view>

// Characters shown at most, an escape's each; a longer text is cut short with "…".
inline constexpr std::size_t kShownTextMost = 120;

// `outside` (UTF-8) with every control character and every character that steers or
// hides text (bidirectional overrides, embeddings, isolates and marks, zero-width and
// invisible characters, line and paragraph separators) written as \uXXXX, bytes that
// are no UTF-8 as \xHH, and no more than `most` characters.
std::string ShownText(std::string_view outside, std::size_t most = kShownTextMost);

// `word` as one word of a shell command, quoted where it must be; empty when it cannot
// be given safely (it would be an option, holds a quote or a character ShownText
// changes, or is too long to show whole).
std::string ShellWord(std::string_view word);
