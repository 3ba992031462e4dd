#pragma once
// Single-byte text on the system clipboard. The program's text ends its lines with
// CR LF; the clipboard holds them as LF, as the desktop's other programs expect.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The clipboard proper, or the primary selection: where the platform has one (X11),
// the text last selected in any program, which a middle click pastes.
enum class ClipboardMode { Clipboard, Selection };

bool HasSelectionClipboard();

// The clipboard's text in the code page with CR LF line ends, or nothing when the
// clipboard holds no text. A character the code page cannot hold becomes '?'; `whole`,
// when given, tells whether none had to. Needs a running QGuiApplication.
std::optional<std::string> ReadClipboardText(ClipboardMode mode = ClipboardMode::Clipboard, bool* whole = nullptr);
// Stores `text` with LF line ends.
void WriteClipboardText(std::string_view text, ClipboardMode mode = ClipboardMode::Clipboard);

// A lone LF becomes CR LF; CR LF and a lone CR stay as they are.
std::string ToCrLfLineEnds(std::string_view text);
// CR LF and a lone CR become LF.
std::string ToLfLineEnds(std::string_view text);

}  // namespace platform
