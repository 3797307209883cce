#include "platform/QtMessageBox.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>

#include "platform/Dialog.h"

namespace {

// Runs the box window-modal over the running dialog in a local event loop; the button pressed.
QMessageBox::StandardButton RunBox(const std::string& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), buttons, ActiveDialogWindow());
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::WindowModal);

    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    return box.standardButton(box.clickedButton());
}

}  // namespace

void ShowQtMessageBox(const std::string& text) { RunBox(text, QMessageBox::Ok, QMessageBox::Ok); }

bool AskQtYesNo(const std::string& text) {
    return RunBox(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
