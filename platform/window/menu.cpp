/*
 * Collects menu items in the order they are appended; a separator drops any id, text and other
 * flags given with it.
 */
#include "platform/window/menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text)
{
    if ((flags & MF_SEPARATOR) != 0)
        m_items.push_back({MF_SEPARATOR, 0, {}});
    else
        m_items.push_back({flags, id, text != nullptr ? text : ""});
    return TRUE;
}

int CMenu::GetMenuItemCount() const
{
    return static_cast<int>(m_items.size());
}
