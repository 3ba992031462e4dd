#pragma once
// Dialog templates as data: the window's caption, size, font size and style, its
// controls in template order (which is also the tab order and the z-order, first on
// top), and the initialisation data applied to controls before the dialog's own set-up
// runs. Positions and sizes are in dialog units of the template's font. A window opens
// centred, so the template gives it no position.

#include "platform/system/win_types.h"

#include <vector>

enum class ControlKind { PushButton, CheckBox, ComboBox, Edit, Static, GroupBox, Icon };

struct ControlRecord {
    ControlKind kind;
    int id;
    const char* text;
    int x, y, cx, cy;
    DWORD style;
    UINT image = 0;  // Icon: the icon resource shown
};

// One record of initialisation data: a message with a text for the control `id`.
struct DlgInitRecord {
    int id;
    UINT message;  // 0x0403: add a string to a combo box
    const char* text;
};
inline constexpr UINT kDlgInitAddString = 0x0403;

struct DialogTemplate {
    const char* caption;
    int cx, cy;
    int fontPointSize;  // of the desktop's own font, where the desktop names none
    DWORD style;
    std::vector<ControlRecord> controls;
    std::vector<DlgInitRecord> init;
};
