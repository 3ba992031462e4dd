/*
 * Draws icons on a window being painted. The constructor looks up the current paint target for the
 * window's handle, and DrawIcon answers FALSE when there was none.
 */
#include "platform/window/paint_dc.h"

#include "platform/window/icon_qt.h"
#include "platform/window/paint_target.h"

#include <QPainter>

namespace {

// Used both for the metrics and for drawing, so a caller that centres an icon by SM_CXICON and
// SM_CYICON reckons with the size DrawIcon asks for.
constexpr int kLargeIconSize = 32;

}  // namespace

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXICON:
    case SM_CYICON: return kLargeIconSize;
    default: return 0;
    }
}

CPaintDC::CPaintDC(CWnd* window) : m_hDC(CurrentPaintTarget(window != nullptr ? window->m_hWnd : nullptr)) {}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    if (m_hDC == nullptr || icon == nullptr)
        return FALSE;
    m_hDC->painter.drawPixmap(x, y, QIconOf(icon).pixmap(kLargeIconSize, kLargeIconSize));
    return TRUE;
}
