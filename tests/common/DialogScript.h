#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/Dialog.h"
#include "platform/FileDialog.h"

class QLineEdit;
class QPushButton;

// Returned by RunScripted when the script left the dialog running and the harness ended it.
constexpr int kLeftRunning = -100;

// Runs the dialog modally and calls the script with its window once it is shown and active. A
// dialog the script leaves running is ended with kLeftRunning, so a failing test cannot hang.
int RunScripted(CDialog& dialog, const std::function<void(QWidget* window)>& script);

// Runs open, which starts a nested modal dialog, and calls the script with that dialog's window
// once it is shown; a dialog the script leaves open is closed by its close box. False when no
// dialog was shown.
bool RunNested(const std::function<void()>& open,
               const std::function<void(QWidget* window)>& script);

// The controls of a running dialog.
QLineEdit* EditOf(const CDialog& dialog, int id);
QPushButton* ButtonOf(const CDialog& dialog, int id);

// A left click on the control, as the operator makes it.
void Click(const CDialog& dialog, int id);

// Answers the file-open dialog while it lives: each call takes the next answer (the empty text
// is a cancelled choice) and records the flags it was asked with.
class FileChoices {
public:
    FileChoices();
    ~FileChoices();
    FileChoices(const FileChoices&) = delete;
    FileChoices& operator=(const FileChoices&) = delete;

    void Push(const std::string& answer) { m_answers.push_back(answer); }
    int Calls() const { return m_calls; }
    unsigned LastFlags() const { return m_lastFlags; }

private:
    std::deque<std::string> m_answers;
    int m_calls = 0;
    unsigned m_lastFlags = 0;
    FileOpenHandler m_previous;
};
