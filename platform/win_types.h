#pragma once
// The plain types and the text type that the window and link code are written in.

#include <cstdint>
#include <string>

using BYTE = std::uint8_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using BOOL = int;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Text of single-byte characters of the system code page, sent and shown byte for byte.
using CString = std::string;
