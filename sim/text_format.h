#pragma once
// Text conversions shared by the log and the program's command line.

#include <optional>
#include <string>
#include <string_view>

// Printable form of raw bytes: C escapes for CR, LF, tab, quote and backslash, \xHH for the
// rest of what is not printable ASCII.
std::string EscapeBytes(std::string_view bytes);

// Space-separated two-digit hex of every byte.
std::string HexBytes(std::string_view bytes);

// Reverses C-style escapes (\r \n \t \\ \" \xHH); nullopt on a malformed escape.
std::optional<std::string> UnescapeText(std::string_view text);

// The text without the given characters at either end.
std::string_view Trim(std::string_view text, std::string_view characters);

// A whole decimal integer within [low, high], or nullopt.
std::optional<long> ParseInteger(std::string_view text, long low, long high);
