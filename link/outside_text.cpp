#include "link/outside_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// One UTF-8 sequence at `at`: its code point and length, or length 0 when the bytes
// there are no well-formed sequence.
struct Decoded {
    std::uint32_t code = 0;
    std::size_t length = 0;
};

Decoded Decode(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;  // the smallest code point that needs this length
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

// Controls, what reorders text, and what shows as nothing (format characters, fillers,
// variation selectors and the rest that the Unicode standard says to ignore by default).
bool Steers(std::uint32_t code)
{
    struct Range {
        std::uint32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
        {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
        {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [code](const Range& range) { return code >= range.first && code <= range.last; });
}

std::string Escaped(const char* format, unsigned value)
{
    char text[16] = {};
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string ShownText(std::string_view outside, std::size_t most)
{
    std::string shown;
    std::size_t width = 0;  // characters shown so far, an escape's each
    for (std::size_t at = 0; at < outside.size();) {
        const Decoded decoded = Decode(outside, at);
        std::string piece;
        if (decoded.length == 0)
            piece = Escaped("\\x%02X", static_cast<unsigned char>(outside[at]));
        else if (Steers(decoded.code))
            piece = Escaped(decoded.code > 0xFFFF ? "\\U%08X" : "\\u%04X", decoded.code);
        const std::size_t pieceWidth = piece.empty() ? 1 : piece.size();
        if (width + pieceWidth > most)
            return shown + "\u2026";
        shown += piece.empty() ? std::string(outside.substr(at, decoded.length)) : piece;
        width += pieceWidth;
        at += decoded.length == 0 ? 1 : decoded.length;
    }
    return shown;
}

std::string ShellWord(std::string_view word)
{
    // Too long to show whole, it is no command to copy either.
    if (word.empty() || word.front() == '-' || word.find('\'') != std::string_view::npos ||
        word.size() > kShownTextMost || ShownText(word) != word)
        return {};
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._-+@%:,/").find(c) != std::string_view::npos;
    });
    return plain ? std::string(word) : "'" + std::string(word) + "'";
}
