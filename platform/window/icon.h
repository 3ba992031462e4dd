#pragma once
// Icons: a picture at several sizes, made from RGBA pixels that the program supplies.

#include "platform/system/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct IconImage {
    int size = 0;                     // width and height in pixels
    std::vector<std::uint32_t> argb;  // size * size pixels, 0xAARRGGBB, rows top down
};

// Registers the pictures of an icon resource under its id; LoadIcon finds them there.
void RegisterIconResource(UINT id, std::vector<IconImage> images);

// The icon of a registered resource; null when none is registered under that id. The
// handle lives as long as the process.
HICON LoadIconResource(UINT id);

// Writes the registered picture of exactly size pixels as a PNG file at path, so the desktop
// shows the same icon as the windows; false when there is no such picture or the write fails.
bool SaveIconImage(UINT id, int size, const std::string& path);
