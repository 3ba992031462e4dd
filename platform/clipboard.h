#pragma once
// Single-byte text on the system clipboard. The program's text ends its lines with
// CR LF; the clipboard holds them as LF, as the desktop's other programs expect.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The clipboard's text in the code page with CR LF line ends, or nothing when the
// clipboard holds no text. Needs a running QGuiApplication.
std::optional<std::string> ReadClipboardText();
// Stores `text` with LF line ends.
void WriteClipboardText(std::string_view text);

// A lone LF becomes CR LF; CR LF and a lone CR stay as they are.
std::string ToCrLfLineEnds(std::string_view text);
// CR LF and a lone CR become LF.
std::string ToLfLineEnds(std::string_view text);

}  // namespace platform
