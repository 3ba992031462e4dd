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

// Controls, and what reorders or hides text without showing itself.
bool Steers(std::uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xAD || code == 0x061C || code == 0x180E ||
           (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB) ||
           (code >= 0xE0000 && code <= 0xE007F);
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
    std::size_t characters = 0;
    for (std::size_t at = 0; at < outside.size(); ++characters) {
        if (characters == most)
            return shown + "\u2026";
        const Decoded decoded = Decode(outside, at);
        if (decoded.length == 0) {
            shown += Escaped("\\x%02X", static_cast<unsigned char>(outside[at]));
            ++at;
            continue;
        }
        if (Steers(decoded.code))
            shown += Escaped(decoded.code > 0xFFFF ? "\\U%08X" : "\\u%04X", decoded.code);
        else
            shown.append(outside.substr(at, decoded.length));
        at += decoded.length;
    }
    return shown;
}

std::string ShellWord(std::string_view word)
{
    if (word.empty() || word.front() == '-' || word.find('\'') != std::string_view::npos ||
        ShownText(word, word.size()) != word)
        return {};
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._-+@%=:,/").find(c) != std::string_view::npos;
    });
    return plain ? std::string(word) : "'" + std::string(word) + "'";
}
