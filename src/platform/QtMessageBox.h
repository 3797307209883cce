#pragma once

#include <string>

#include <QString>

// The GUI's message-box handler: a QMessageBox titled "Orvanta" with an OK button only,
// window-modal over the running dialog, waiting in a local event loop. It blocks that dialog (and
// its owners) only, so image windows keep their mouse events while it is open.
void ShowQtMessageBox(const std::string& text);

// The GUI's question handler: the same box with Yes and No, No the default; true for Yes.
bool AskQtYesNo(const std::string& text);

// The text as a box shows it: every word (a run without spaces, such as a path) longer than a
// line is shortened in the middle, keeping its start and its end, the file name of a path
// whole where it fits. The box offers the full text under "Show Details...".
QString ShortenLongWords(const QString& text);
