#pragma once
// The plain types and the text type that the window and link code are written in.

#include <cstdint>
#include <string>

using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Text of single-byte characters of the system code page, sent and shown byte for byte.
using CString = std::string;

// Screen or client coordinates in pixels; right and bottom lie just outside.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
using CRect = RECT;

// Opaque handles of the layer.
struct WindowRecord;
using HWND = WindowRecord*;
struct IconRecord;
using HICON = IconRecord*;
using HCURSOR = HICON;

constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high)
{
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LOWORD(std::uintptr_t value)
{
    return static_cast<unsigned>(value & 0xFFFFu);
}
constexpr unsigned HIWORD(std::uintptr_t value)
{
    return static_cast<unsigned>((value >> 16) & 0xFFFFu);
}
