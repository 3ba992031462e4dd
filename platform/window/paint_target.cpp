#include "platform/window/paint_target.h"

#include "platform/window/wnd.h"

namespace {

struct PaintUnderWay {
    HWND hWnd = nullptr;
    DeviceContext* context = nullptr;
};
thread_local PaintUnderWay t_paint;

}  // namespace

void PaintWindow(HWND hWnd, QPaintDevice& device)
{
    DeviceContext context;
    context.painter.begin(&device);
    const PaintUnderWay outer = t_paint;
    t_paint = {hWnd, &context};
    ::SendMessage(hWnd, WM_PAINT);
    t_paint = outer;
    context.painter.end();
}

HDC CurrentPaintTarget(HWND hWnd)
{
    return t_paint.hWnd == hWnd ? t_paint.context : nullptr;
}
