// persons_import_kill_child N FOLDER ARCHIVE: imports the archive into the working folder FOLDER
// and kills itself with SIGKILL just before the N-th file operation of the store. Exits 0 when
// the import finished first (N beyond its last operation), 1 when it failed.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "face/FileLocations.h"
#include "persons/FaultyFileEnv.h"
#include "persons/GalleryArchive.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int killAt = std::atoi(argv[1]);
    const std::string folder = std::string(argv[2]) + "/";
    FaultyFileEnv files({});
    files.beforeOperation = [killAt](int operation) {
        if (operation == killAt) std::raise(SIGKILL);
    };
    const GalleryArchiveOutcome outcome =
        ImportGallery(LocationsInFolder(folder, folder + kCascadeFileName), argv[3]);
    if (!outcome.problem.empty()) std::cerr << outcome.problem << "\n";
    return outcome.problem.empty() ? 0 : 1;
}
