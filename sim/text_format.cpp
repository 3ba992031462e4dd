/*
 * Turns raw bytes into readable text and back, and parses bounded integers. EscapeBytes and
 * HexBytes share AppendHex for two lowercase digits per byte, and UnescapeText accepts whatever
 * EscapeBytes writes, so escaping and then unescaping returns the original bytes. Malformed input
 * to the parsers gives nullopt, and no state is kept between calls.
 */
#include "sim/text_format.h"

#include <charconv>

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0xf;
constexpr int kHexBase = 16;
constexpr std::size_t kHexEscapeDigits = 2;
constexpr unsigned char kFirstPrintable = ' ';
constexpr unsigned char kLastPrintable = '~';

// High nibble first: 0x1b gives indexes 1 and 11, so "1b". The unsigned parameter keeps the shift
// from yielding a negative index.
void AppendHex(unsigned char byte, std::string& out)
{
    out.push_back(kHexDigits[byte >> kNibbleBits]);
    out.push_back(kHexDigits[byte & kNibbleMask]);
}

} // namespace

std::string EscapeBytes(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes)
    {
        // char may be signed; as unsigned, 0xe9 compares as 233 and is written as \xe9.
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte >= kFirstPrintable && byte <= kLastPrintable)
            {
                out.push_back(c);
            }
            else
            {
                out += "\\x";
                AppendHex(byte, out);
            }
        }
    }
    return out;
}

std::string HexBytes(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes)
    {
        if (!out.empty())
            out.push_back(' ');
        AppendHex(static_cast<unsigned char>(c), out);
    }
    return out;
}

std::optional<std::string> UnescapeText(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out.push_back(text[i]);
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i])
        {
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'x': {
            const std::string_view digits = text.substr(i + 1, kHexEscapeDigits);
            unsigned value = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, kHexBase);
            // Both length checks matter: "4" parses but is one digit short, and "4g" has two
            // characters but parsing ends at g.
            if (digits.size() != kHexEscapeDigits || error != std::errc() || end != digits.data() + digits.size())
                return std::nullopt;
            out.push_back(static_cast<char>(value));
            // i stands on the x, so this leaves it on the last digit and the loop's increment
            // moves past it.
            i += kHexEscapeDigits;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<long> ParseInteger(std::string_view text, long low, long high)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::string_view Trim(std::string_view text, std::string_view characters)
{
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    // At least one character is kept here, so the backward search finds one. For " ab " trimmed of
    // spaces, first is 1 and last is 2, giving length 2. The view still points into the caller's
    // text.
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}
