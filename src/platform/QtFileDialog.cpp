#include "platform/QtFileDialog.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/Dialog.h"
#include "platform/FileDialog.h"
#include "platform/PhotoEndings.h"

namespace {

// "Photos (*.jpg *.jpeg ...)": every photo ending.
QString PhotoFilter() {
    QStringList patterns;
    for (const PhotoEnding& photo : kPhotoEndings)
        patterns << "*" + QString::fromLatin1(photo.ending.data(), photo.ending.size());
    return "Photos (" + patterns.join(' ') + ")";
}

const char* const kAllFilesFilter = "All files (*)";

// The folder the next dialog opens in: the last chosen file's, else the Pictures folder.
QString& LastFolder() {
    static QString folder;
    return folder;
}

QString StartFolder() {
    if (!LastFolder().isEmpty() && QDir(LastFolder()).exists()) return LastFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}

}  // namespace

std::string BrowseWithQtFileDialog(unsigned flags) {
    QFileDialog dialog(ActiveDialogWindow());
    // Qt's own dialog behaves the same under every desktop and platform plugin.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // As on Windows without OFN_FILEMUSTEXIST, a typed name is taken as it is; several names
    // must be files that exist.
    dialog.setFileMode(flags & OFN_ALLOWMULTISELECT ? QFileDialog::ExistingFiles
                                                    : QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a save dialog asks before overwriting; Qt's dialog has no read-only box to hide.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
    dialog.setNameFilters({PhotoFilter(), kAllFilesFilter});
    dialog.setDirectory(StartFolder());
    dialog.setWindowModality(Qt::WindowModal);

    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();

    const QStringList chosen = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || chosen.isEmpty()) return {};
    LastFolder() = QFileInfo(chosen.last()).absolutePath();
    std::string paths = chosen.first().toStdString();
    for (qsizetype i = 1; i < chosen.size(); ++i) paths += '\0' + chosen[i].toStdString();
    return paths;
}
