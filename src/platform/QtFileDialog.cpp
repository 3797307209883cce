#include "platform/QtFileDialog.h"

#include <QEventLoop>
#include <QFileDialog>

#include "platform/Dialog.h"
#include "platform/FileDialog.h"

std::string BrowseWithQtFileDialog(unsigned flags) {
    QFileDialog dialog(ActiveDialogWindow());
    // Qt's own dialog behaves the same under every desktop and platform plugin.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // As on Windows without OFN_FILEMUSTEXIST, a typed name is taken as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a save dialog asks before overwriting; Qt's dialog has no read-only box to hide.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
    dialog.setWindowModality(Qt::WindowModal);

    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();

    const QStringList chosen = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || chosen.isEmpty()) return {};
    return chosen.first().toStdString();
}
