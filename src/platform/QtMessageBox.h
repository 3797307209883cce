#pragma once

#include <string>

// The GUI's message-box handler: a QMessageBox with an OK button only, window-modal over the
// running dialog, waiting in a local event loop. It blocks that dialog (and its owners) only,
// so image windows keep their mouse events while it is open.
void ShowQtMessageBox(const std::string& text);

// The GUI's question handler: the same box with Yes and No, No the default; true for Yes.
bool AskQtYesNo(const std::string& text);
