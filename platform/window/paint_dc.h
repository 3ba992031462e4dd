#pragma once
// CPaintDC: drawing on a window while it handles WM_PAINT.

#include "platform/window/wnd.h"

struct DeviceContext;
using HDC = DeviceContext*;

inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// The size of a large icon, and other measures of the system.
int GetSystemMetrics(int index);

class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    // Draws the icon at its large size with its top left corner at x, y.
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    HDC m_hDC;
};
