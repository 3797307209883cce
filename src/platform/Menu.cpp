/*
 * Keeps a menu's items in the order they were appended.
 */
#include "platform/Menu.h"

void CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    if (flags & MF_SEPARATOR) {
        m_items.push_back({MF_SEPARATOR, 0, {}});
    } else {
        m_items.push_back({flags, id, text});
    }
}

void CMenu::CheckMenuItem(unsigned id, unsigned check) {
    // Separators are stored with id 0, so skipping them keeps id 0 from matching one.
    for (Item& item : m_items)
        if (!(item.flags & MF_SEPARATOR) && item.id == id)
            item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
}
