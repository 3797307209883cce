#include "platform/MessageBox.h"

#include <iostream>
#include <utility>

namespace {

MessageBoxHandler& CurrentHandler() {
    static MessageBoxHandler handler;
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
    return std::exchange(CurrentHandler(), std::move(handler));
}
