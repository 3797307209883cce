// orvanta-persons-bench [--persons N] [--data DIR]: how long the Persons window takes to open
// and to scroll over a gallery of N made-up persons (default 10,000), made in a temporary folder,
// or in the working folder DIR, where it is kept, unless DIR already holds a face.db, which is
// used as it is. Prints the time from construction to
// the first complete painting (and the list's reading alone), the mean time of one page of
// scrolling with its thumbnails read, the mean time of one key typed into the search field, the
// list filtered and painted, and the sorting by name and back by id, each painted. Run it
// with QT_QPA_PLATFORM=offscreen where there is no display.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include "SyntheticGallery.h"
#include "face/FileLocations.h"
#include "ui/PersonsModel.h"
#include "ui/PersonsWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int persons = 10'000;
    fs::path data;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--persons") {
            persons = std::stoi(argv[i + 1]);
        } else if (option == "--data") {
            data = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: orvanta-persons-bench [--persons N] [--data DIR]\n");
            return 2;
        }
    }
    fs::path folder = data;
    if (folder.empty())
        folder = fs::temp_directory_path() / ("orvanta-persons-bench-" + std::to_string(getpid()));
    if (!fs::exists(folder / "face.db")) {
        fs::create_directories(folder);
        const Clock::time_point start = Clock::now();
        SyntheticGallery(ORVANTA_TEST_DATA).Write(folder, persons);
        std::printf("gallery of %d persons made in %.0f ms\n", persons, MsSince(start));
    }
    const FileLocations locations = DeriveFileLocations((folder / kCascadeFileName).string());

    // Reading the list alone, as the window's model reads it.
    const Clock::time_point read = Clock::now();
    PersonsModel model(locations.dbPath, locations.imagesPath);
    model.Reload();
    const double readMs = MsSince(read);

    const Clock::time_point open = Clock::now();
    PersonsWindow window(locations);
    window.show();
    // Painted once every event the showing caused has been handled.
    window.repaint();
    QApplication::processEvents();
    const double openMs = MsSince(open);

    QScrollBar* bar = window.findChild<QTableView*>("persons")->verticalScrollBar();
    constexpr int kPages = 50;
    const Clock::time_point scroll = Clock::now();
    for (int page = 0; page < kPages; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        window.repaint();
        QApplication::processEvents();
    }
    const double pageMs = MsSince(scroll) / kPages;

    // The search as one types a name, a key at a time, each followed by its painting.
    auto* search = window.findChild<QLineEdit*>("search");
    const QString name = QStringLiteral("person 9999");
    const Clock::time_point typing = Clock::now();
    for (int length = 1; length <= name.size(); ++length) {
        search->setText(name.left(length));
        window.repaint();
        QApplication::processEvents();
    }
    const double keyMs = MsSince(typing) / name.size();

    search->clear();
    // The search's clear button fades out; an animation still running when the program ends is
    // never freed (Qt's, reported as a leak by the sanitizer build), so it is let finish first.
    QEventLoop fading;
    QTimer::singleShot(400, &fading, &QEventLoop::quit);
    fading.exec();
    // A click on the Name heading, then on the Id heading, each followed by its painting.
    auto* table = window.findChild<QTableView*>("persons");
    const Clock::time_point sorting = Clock::now();
    table->sortByColumn(PersonsModel::kName, Qt::AscendingOrder);
    window.repaint();
    QApplication::processEvents();
    const double byNameMs = MsSince(sorting);
    const Clock::time_point back = Clock::now();
    table->sortByColumn(PersonsModel::kPhoto, Qt::AscendingOrder);
    window.repaint();
    QApplication::processEvents();
    const double byIdMs = MsSince(back);

    std::printf(
        "%d persons: open and first painting %.0f ms (the list read alone %.0f ms), one page of "
        "scrolling %.1f ms, one key typed into the search %.1f ms, sorted by name %.0f ms and by "
        "id again %.0f ms\n",
        window.Model().rowCount(), openMs, readMs, pageMs, keyMs, byNameMs, byIdMs);
    if (data.empty()) fs::remove_all(folder);
    return window.Model().rowCount() > 0 ? 0 : 1;
}
