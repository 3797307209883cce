// orvanta-gallery [--screenshot FILE]: shows the program's bitmaps and image buttons; with
// --screenshot it saves the window as a PNG and exits.
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "GalleryWindow.h"
#include "platform/DialogUnits.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString screenshot;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--screenshot") {
        screenshot = args[2];
    } else if (args.size() != 1) {
        std::fprintf(stderr, "usage: orvanta-gallery [--screenshot FILE]\n");
        return 2;
    }
    // The font the dialogs use, so the captions show as they will there.
    app.setFont(DialogFont("MS Sans Serif", 8));

    GalleryWindow window;
    window.show();
    if (screenshot.isEmpty()) return app.exec();

    int result = 1;
    QTimer::singleShot(200, [&] {
        if (window.grab().save(screenshot, "PNG")) {
            result = 0;
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
        }
        app.quit();
    });
    app.exec();
    return result;
}
