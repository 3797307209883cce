/*
 * Installs a handler that stores each question and returns the fixed answer, and puts the previous
 * handler back at destruction.
 */
#include "common/QuestionRecorder.h"

#include <utility>

QuestionRecorder::QuestionRecorder(bool answer)
    : m_previous(SetQuestionHandler([this, answer](const std::string& text) {
          m_questions.push_back(text);
          return answer;
      })) {}

QuestionRecorder::~QuestionRecorder() { SetQuestionHandler(std::move(m_previous)); }
