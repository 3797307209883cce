#pragma once

#include <string>
#include <vector>

// Menu item flags and the system menu's close command, with their Windows values.
constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_UNCHECKED = 0x0000;
constexpr unsigned MF_CHECKED = 0x0008;
constexpr unsigned MF_SEPARATOR = 0x0800;
constexpr unsigned SC_CLOSE = 0xF060;

// The items of a menu, in order. A dialog's system menu is one; the dialog shows it.
class CMenu {
public:
    struct Item {
        unsigned flags = MF_STRING;
        unsigned id = 0;
        std::string text;  // '&' marks the mnemonic
    };

    // Appends a text item (MF_STRING) or a separator (MF_SEPARATOR, id and text unused).
    void AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
    // Sets or clears the check mark of the item with that id (MF_CHECKED or MF_UNCHECKED).
    void CheckMenuItem(unsigned id, unsigned check);
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};
