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

// A question the operator answers with Yes or No, such as the confirmation before something is
// removed. Where it goes is decided by the installed handler, as for the message box above.
using QuestionHandler = std::function<bool(const std::string& text)>;

// Asks and returns true for Yes. Without a handler the text is written to standard error and the
// answer is No, so that nothing is removed unasked.
bool AskYesNo(const std::string& text);

// Installs a handler and returns the one it replaces; an empty handler restores the default.
QuestionHandler SetQuestionHandler(QuestionHandler handler);
