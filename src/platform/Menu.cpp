#include "platform/Menu.h"

void CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    if (flags & MF_SEPARATOR) {
        m_items.push_back({MF_SEPARATOR, 0, {}});
    } else {
        m_items.push_back({flags, id, text});
    }
}
