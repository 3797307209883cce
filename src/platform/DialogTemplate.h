#pragma once

#include <string>
#include <vector>

#include <QRect>
#include <QSize>

// The kinds of control a dialog template can hold.
enum class ControlKind { Label, Edit, PushButton, DefPushButton, GroupBox, OwnerDrawButton, Icon };

// One control of a dialog template; position and size are in dialog units.
struct ControlTemplate {
    int id = -1;  // -1: a control the code never addresses (labels, group boxes)
    ControlKind kind = ControlKind::Label;
    std::string text;
    QRect rect;
    unsigned icon = 0;  // icon controls: the icon resource they show
    bool disabled = false;
    bool noTabStop = false;
    bool wraps = false;
};

// A dialog as the resources describe it. The control order is the tab order.
struct DialogTemplate {
    unsigned id = 0;
    std::string caption;
    QSize size;  // client area, dialog units
    std::string fontFamily;
    int fontPointSize = 0;
    bool systemMenu = false;  // title bar with the window menu and a close box
    bool modalFrame = false;
    std::vector<ControlTemplate> controls;
};

// Reads the template ":/dialogs/<id>.json" from the compiled-in resources. Throws
// std::runtime_error when it is missing or malformed.
DialogTemplate LoadDialogTemplate(unsigned id);
