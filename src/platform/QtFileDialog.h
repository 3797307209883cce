#pragma once

#include <string>

// The GUI's file-open handler: Qt's own file dialog, window-modal over the running dialog, so
// image windows keep their mouse events while it is open.
std::string BrowseWithQtFileDialog(unsigned flags);
