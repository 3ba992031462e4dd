#pragma once
// CMenu: a window's menu of commands. The layer's window menu (right-click on the
// window's background, or Alt+Space) starts with Restore, Minimize, Maximize and Close;
// the program may append to it. Choosing an item sends WM_SYSCOMMAND with its id.

#include "platform/system/win_types.h"

#include <vector>

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;

class CMenu {
public:
    struct Item {
        UINT flags;
        UINT_PTR id;
        CString text;  // '&' marks the access key
    };

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    int GetMenuItemCount() const;
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};
