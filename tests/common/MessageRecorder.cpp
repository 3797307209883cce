/*
 * Installs a recording message handler and restores the previous one when destroyed.
 */
#include "common/MessageRecorder.h"

#include <utility>

MessageRecorder::MessageRecorder()
    : m_previous(
          SetMessageBoxHandler([this](const std::string& text) { m_messages.push_back(text); })) {}

MessageRecorder::~MessageRecorder() { SetMessageBoxHandler(std::move(m_previous)); }
