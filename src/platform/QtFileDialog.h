#pragma once

#include <string>

// The GUI's file-open handler: Qt's own file dialog, window-modal over the running dialog, so
// image windows keep their mouse events while it is open. It lists photos (the formats the
// program reads) or, at the operator's choice, all files, and opens first in the user's Pictures
// folder (XDG), then in the folder of the file chosen last.
std::string BrowseWithQtFileDialog(unsigned flags);
