#pragma once

#include <string>
#include <vector>

#include "platform/MessageBox.h"

// Answers every operator question with the given answer while it lives, and keeps the questions.
class QuestionRecorder {
public:
    explicit QuestionRecorder(bool answer);
    ~QuestionRecorder();
    QuestionRecorder(const QuestionRecorder&) = delete;
    QuestionRecorder& operator=(const QuestionRecorder&) = delete;

    const std::vector<std::string>& Questions() const { return m_questions; }

private:
    std::vector<std::string> m_questions;
    QuestionHandler m_previous;
};
