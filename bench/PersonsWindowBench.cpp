// orvanta-persons-bench [--persons N] [--data DIR]: how long the Persons window takes over a
// gallery of N made-up persons (default 10,000), made in a temporary folder, or in the working
// folder DIR, where it is kept, unless DIR already holds a face.db, which is used as it is.
// Prints the time from construction to the first complete painting (and again for a second
// window, as the desktop program opens it) and to the whole list read (and the list's reading
// alone, at once); the longest the window was busy between two of the operator's events while it
// read, and with the list sorted by name from the start, which reads the rest at once; then the
// mean time of one page of scrolling with its thumbnails read, of one key typed into the search
// field, the list filtered and painted, the sorting by name and back by id, each painted, and of
// saving one changed detail and deleting one person (the last, enrolled again afterwards, so that
// DIR keeps its persons). Run it with QT_QPA_PLATFORM=offscreen where there is no display.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include "SyntheticGallery.h"
#include "db/DbConnection.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"
#include "ui/PersonsModel.h"
#include "ui/PersonsWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Painted once every event the last change caused has been handled.
void Paint(QWidget& window) {
    window.repaint();
    QApplication::processEvents();
}

// Lets the window read the rest of its list; returns the longest it was busy at one time.
double ReadToTheEnd(PersonsWindow& window) {
    double longest = 0;
    while (!window.Model().AllRead()) {
        const Clock::time_point turn = Clock::now();
        QApplication::processEvents();
        longest = std::max(longest, MsSince(turn));
    }
    return longest;
}

// The last person as it is stored, to be enrolled again after its deletion.
struct StoredPerson {
    PersonRow row;
    CoeffTable coeffs{};
    std::vector<std::vector<unsigned char>> files;
};

StoredPerson ReadPerson(const FileLocations& locations, int id) {
    DbConnection db;
    db.Open(locations.dbPath.c_str());
    PersonStore store(db, locations.imagesPath);
    StoredPerson person{*store.FindPerson(id), store.NormCoeffs(id).value_or(CoeffTable{}), {}};
    for (const std::string& path : store.FilePaths(id))
        CurrentFileEnv().ReadFile(path, person.files.emplace_back());
    return person;
}

void EnrolAgain(const FileLocations& locations, const StoredPerson& person) {
    DbConnection db;
    db.Open(locations.dbPath.c_str());
    PersonStore store(db, locations.imagesPath);
    std::string problem;
    if (store.AddPerson(static_cast<float>(person.row.threshold), person.row.details, person.coeffs,
                        person.files, problem) == 0)
        std::fprintf(stderr, "the deleted person could not be enrolled again: %s\n",
                     problem.c_str());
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
    Paint(window);
    const double openMs = MsSince(open);
    const double busyMs = ReadToTheEnd(window);
    const double allReadMs = MsSince(open);

    // Opened again, as in the desktop program after its first window, and sorted by name before
    // the list is read, which reads the rest at once.
    double againMs = 0;
    double sortedMs = 0;
    {
        const Clock::time_point reopen = Clock::now();
        PersonsWindow sorted(locations);
        sorted.show();
        Paint(sorted);
        againMs = MsSince(reopen);
        const Clock::time_point clicked = Clock::now();
        sorted.findChild<QTableView*>("persons")->sortByColumn(PersonsModel::kName,
                                                               Qt::AscendingOrder);
        ReadToTheEnd(sorted);
        Paint(sorted);
        sortedMs = MsSince(clicked);
    }

    QScrollBar* bar = window.findChild<QTableView*>("persons")->verticalScrollBar();
    constexpr int kPages = 50;
    const Clock::time_point scroll = Clock::now();
    for (int page = 0; page < kPages; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        Paint(window);
    }
    const double pageMs = MsSince(scroll) / kPages;

    // The search as one types a name, a key at a time, each followed by its painting.
    auto* search = window.findChild<QLineEdit*>("search");
    const QString name = QStringLiteral("person 9999");
    const Clock::time_point typing = Clock::now();
    for (int length = 1; length <= name.size(); ++length) {
        search->setText(name.left(length));
        Paint(window);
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
    Paint(window);
    const double byNameMs = MsSince(sorting);
    const Clock::time_point back = Clock::now();
    table->sortByColumn(PersonsModel::kPhoto, Qt::AscendingOrder);
    Paint(window);
    const double byIdMs = MsSince(back);

    // A detail changed and saved, then changed back.
    SetQuestionHandler([](const std::string&) { return true; });
    auto* nameField = window.findChild<QLineEdit*>("name");
    auto* save = window.findChild<QPushButton*>("save");
    const QString stored = nameField->text();
    const Clock::time_point saving = Clock::now();
    for (const QString& text : {stored + " (edited)", stored}) {
        nameField->setText(text);
        save->click();
        Paint(window);
    }
    const double saveMs = MsSince(saving) / 2;

    // The last person deleted, then enrolled again outside the timing.
    table->selectRow(table->model()->rowCount() - 1);
    const int lastId = window.Model().Person(window.Model().rowCount() - 1).id;
    const StoredPerson last = ReadPerson(locations, lastId);
    const Clock::time_point deleting = Clock::now();
    window.findChild<QPushButton*>("delete")->click();
    Paint(window);
    const double deleteMs = MsSince(deleting);
    const bool deleted = window.Model().RowOf(lastId) < 0;
    EnrolAgain(locations, last);

    std::printf(
        "%d persons: open and first painting %.0f ms (opened again %.0f ms), all read %.0f ms "
        "(the list read alone %.0f ms), busy while reading at most %.0f ms, sorted by name first "
        "and so read at once %.0f ms; one page of scrolling %.1f ms, one key typed into the "
        "search %.1f ms, sorted by name %.0f ms and by id again %.0f ms, one detail saved %.1f "
        "ms, one person deleted %.1f ms\n",
        window.Model().rowCount() + (deleted ? 1 : 0), openMs, againMs, allReadMs, readMs, busyMs,
        sortedMs, pageMs, keyMs, byNameMs, byIdMs, saveMs, deleteMs);
    if (data.empty()) fs::remove_all(folder);
    return deleted ? 0 : 1;
}
