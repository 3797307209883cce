/*
 * Drives modal dialogs from tests. DoModal blocks its caller, so the scripts run from timers that
 * fire inside the dialog's own event loop. FileChoices replaces the file-open handler for its
 * lifetime and puts the previous one back, so nested instances must end in reverse order.
 */
#include "common/DialogScript.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

int RunScripted(CDialog& dialog, const std::function<void(QWidget* window)>& script) {
    // A timer of this call only: a dialog that ends inside OnInitDialog runs no event loop, and
    // the script must not fire later on a dialog that is gone.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&dialog, &script] {
        QWidget* window = dialog.GetSafeHwnd();
        if (!window || !window->isVisible()) return;
        if (QTest::qWaitForWindowExposed(window)) {
            window->activateWindow();
            if (QTest::qWaitForWindowActive(window)) script(window);
        }
        if (window->isVisible()) dialog.EndDialog(kLeftRunning);
    });
    timer.start(0);
    return dialog.DoModal();
}

bool RunNested(const std::function<void()>& open,
               const std::function<void(QWidget* window)>& script) {
    // Remembered so that the polling below does not take the dialog already open for the nested
    // one.
    QWidget* outer = ActiveDialogWindow();
    bool shown = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* inner = ActiveDialogWindow();
        if (!inner || inner == outer || !inner->isVisible()) return;
        // Stopped before the script runs, because waiting in the script processes events and would
        // let the timer start it again.
        timer.stop();
        shown = true;
        if (QTest::qWaitForWindowExposed(inner)) script(inner);
        if (inner->isVisible()) inner->close();
    });
    timer.start(10);
    // Blocks until the nested dialog ends; the timer does its work meanwhile.
    open();
    return shown;
}

QLineEdit* EditOf(const CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item ? qobject_cast<QLineEdit*>(item->GetSafeHwnd()) : nullptr;
}

QPushButton* ButtonOf(const CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item ? qobject_cast<QPushButton*>(item->GetSafeHwnd()) : nullptr;
}

void Click(const CDialog& dialog, int id) {
    QPushButton* button = ButtonOf(dialog, id);
    // A failed ASSERT returns from Click only, so the calling test goes on.
    ASSERT_TRUE(button) << "no button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

FileChoices::FileChoices()
    : m_previous(SetFileOpenHandler([this](unsigned flags) {
          ++m_calls;
          m_lastFlags = flags;
          // With no answers left the choice counts as cancelled, though the call and its flags are
          // still recorded.
          if (m_answers.empty()) return std::string();
          std::string answer = m_answers.front();
          m_answers.pop_front();
          return answer;
      })) {}

FileChoices::~FileChoices() { SetFileOpenHandler(std::move(m_previous)); }
