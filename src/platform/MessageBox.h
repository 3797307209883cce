#pragma once

#include <functional>
#include <string>

// Operator messages: a modal box with a fixed text and an OK button only. Where the text goes is
// decided by the installed handler: a Qt box in the GUI, a printed line in the command-line tool,
// a record in the tests.
using MessageBoxHandler = std::function<void(const std::string& text)>;

// Shows the text and returns once the operator has acknowledged it.
void AfxMessageBox(const std::string& text);

// Installs a handler and returns the one it replaces. An empty handler restores the default,
// which writes the text to standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
