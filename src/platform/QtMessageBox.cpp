#include "platform/QtMessageBox.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>

#include "platform/Dialog.h"

void ShowQtMessageBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::Ok, ActiveDialogWindow());
    box.setWindowModality(Qt::WindowModal);

    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
}
