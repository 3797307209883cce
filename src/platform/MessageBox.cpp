/*
 * Passes messages and questions to replaceable handlers, falling back to standard error when none
 * is installed.
 */
#include "platform/MessageBox.h"

#include <iostream>
#include <utility>

namespace {

MessageBoxHandler& CurrentHandler() {
    // Being local, it is constructed on first use, so even another file's static initialiser can
    // install a handler.
    static MessageBoxHandler handler;
    return handler;
}

QuestionHandler& CurrentQuestionHandler() {
    static QuestionHandler handler;
    return handler;
}

}  // namespace

void AfxMessageBox(const std::string& text) {
    if (const MessageBoxHandler& handler = CurrentHandler()) {
        handler(text);
    } else {
        std::cerr << text << '\n';
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // The old handler is moved out to the caller, who can reinstall it later.
    return std::exchange(CurrentHandler(), std::move(handler));
}

bool AskYesNo(const std::string& text) {
    if (const QuestionHandler& handler = CurrentQuestionHandler()) return handler(text);
    std::cerr << text << '\n';
    return false;
}

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    return std::exchange(CurrentQuestionHandler(), std::move(handler));
}
