#include "platform/QtProgressDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include "platform/Dialog.h"

namespace {

// Operations shorter than this never show the dialog.
constexpr qint64 kShowAfterMs = 500;
// Events are handled, and the bar redrawn, at most this often: often enough to feel alive,
// rarely enough to cost the operation nothing.
constexpr qint64 kEventIntervalMs = 30;
// The bar's resolution, whatever the operation's count.
constexpr int kSteps = 1000;

class QtProgressDisplay : public ProgressDisplay {
public:
    explicit QtProgressDisplay(QString what) : m_what(std::move(what)) {
        m_started.start();
        m_events.start();
    }

    bool Update(std::int64_t done, std::int64_t total) override {
        if (m_events.elapsed() < kEventIntervalMs) return !Cancelled();
        m_events.restart();
        if (!m_dialog && m_started.elapsed() >= kShowAfterMs) Show();
        if (m_dialog) {
            // setValue handles the pending events itself, the operator's input included.
            m_dialog->setValue(total > 0 ? static_cast<int>(done * kSteps / total) : 0);
        } else {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return !Cancelled();
    }

private:
    void Show() {
        m_dialog = std::make_unique<QProgressDialog>(m_what, QObject::tr("Cancel"), 0, kSteps,
                                                     ActiveDialogWindow());
        m_dialog->setWindowTitle(QStringLiteral("Orvanta"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }

    bool Cancelled() const { return m_dialog && m_dialog->wasCanceled(); }

    QString m_what;
    QElapsedTimer m_started;
    QElapsedTimer m_events;
    std::unique_ptr<QProgressDialog> m_dialog;
};

}  // namespace

std::unique_ptr<ProgressDisplay> ShowQtProgress(const std::string& what) {
    return std::make_unique<QtProgressDisplay>(QString::fromStdString(what));
}
