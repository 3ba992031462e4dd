#pragma once
// Layer code: what a window paints on while it handles WM_PAINT - the window itself
// during a paint event, or an image a test gives it.

#include "platform/system/win_types.h"

#include <QPaintDevice>
#include <QPainter>

struct DeviceContext {
    QPainter painter;
};
using HDC = DeviceContext*;  // as paint_dc.h has it

// Sends WM_PAINT to the window with `device` as what it paints on.
void PaintWindow(HWND hWnd, QPaintDevice& device);

// The device context of the paint under way for the window, or null.
HDC CurrentPaintTarget(HWND hWnd);
