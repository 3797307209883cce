#include "platform/QtMessageBox.h"

#include <algorithm>

#include <QEventLoop>
#include <QMessageBox>
#include <QRegularExpression>

#include "platform/Dialog.h"

namespace {

// The longest word a box shows whole, in characters, and the least of its start kept.
constexpr int kLongestWord = 80;
constexpr int kKeptStart = 20;

QString Shorten(const QString& word) {
    // The file name of a path, or at least the end of the word, stays whole.
    const int lastSlash = word.lastIndexOf('/');
    int tail = lastSlash >= 0 ? word.size() - lastSlash : 0;
    tail = std::clamp(tail, kLongestWord / 2, kLongestWord - kKeptStart);
    const int head = kLongestWord - tail - 1;
    return word.left(head) + QChar(0x2026) + word.right(tail);
}

// Runs the box window-modal over the running dialog in a local event loop; the button pressed.
QMessageBox::StandardButton RunBox(const std::string& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
    const QString full = QString::fromStdString(text);
    const QString shown = ShortenLongWords(full);
    // The program's name: the executable's own name would be "orvanta", in lower case.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvanta"), shown, buttons,
                    ActiveDialogWindow());
    if (shown != full) box.setDetailedText(full);
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::WindowModal);

    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    return box.standardButton(box.clickedButton());
}

}  // namespace

QString ShortenLongWords(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\S{%1,}").arg(kLongestWord + 1));
    QString shortened;
    int from = 0;
    for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        shortened += text.mid(from, match.capturedStart() - from) + Shorten(match.captured());
        from = match.capturedEnd();
    }
    return shortened + text.mid(from);
}

void ShowQtMessageBox(const std::string& text) { RunBox(text, QMessageBox::Ok, QMessageBox::Ok); }

bool AskQtYesNo(const std::string& text) {
    return RunBox(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
