#pragma once
// The system code page, Windows-1252: how the program's single-byte text maps to and
// from Unicode for display and for the clipboard.
//
// Bytes 0x80-0x9F follow the code page's table; the five it leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the C1 characters of the same value, as the system's
// best-fit conversion does. Every other byte is its Latin-1 character.

#include <QChar>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Stands in for a character the code page cannot hold.
inline constexpr char kUnmappableChar = '?';

char32_t CodePageToUnicode(unsigned char byte);
QChar CodePageToQChar(unsigned char byte);
QString CodePageToQString(std::string_view bytes);

// The byte for `character`, or none when the code page cannot hold it.
std::optional<char> CodePageByte(char32_t character);
// The byte for `character`, or kUnmappableChar when the code page has none.
char UnicodeToCodePage(char32_t character);
// One byte per character (a surrogate pair is one character).
std::string QStringToCodePage(const QString& text);

}  // namespace platform
