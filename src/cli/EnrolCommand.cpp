#include <iostream>

#include "cli/CommonOptions.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "face/facetrain.h"
#include "platform/MessageBox.h"

namespace {

// A detail left blank gets the text that the Training Zone gives it; only the empty text is
// blank, spaces count.
std::string DetailOrDefault(const CommandLine& args, const std::string& option,
                            const std::string& fallback) {
    const std::string detail = args.Value(option);
    return detail.empty() ? fallback : detail;
}

int RunEnrol(const CommandLine& args) {
    const auto photos = SixPhotos(args);
    const FileLocations locations = WorkingLocations(args);

    CFaceTrain trainer(locations.cascadePath);
    trainer.m_folder = locations.folder;
    trainer.m_dbPath = locations.dbPath;
    trainer.m_imagesPath = locations.imagesPath;
    LoadAndTrain(trainer, photos);

    int id = 0;
    try {
        id = trainer.SaveTraining(DetailOrDefault(args, "name", "No Name Entered"),
                                  DetailOrDefault(args, "address", "No Address Entered"),
                                  DetailOrDefault(args, "occupation", "No Ocuupation Entered"),
                                  DetailOrDefault(args, "info", "No Extra Info Entered"));
    } catch (const DbException& error) {
        AfxMessageBox(error.Message());
    }
    if (id == 0) return 1;
    std::cout << id << "\n";
    return 0;
}

}  // namespace

SubCommand EnrolCommand() {
    return {"enrol",
            "P1 P2 P3 P4 P5 P6",
            "Loads, trains and saves one person from six photos into face.db and images/ of\n"
            "the working folder, as the Training Zone does, and prints the new person's id\n"
            "alone on standard output. Blank details get the Training Zone's default texts.",
            {{"name", "TEXT", "the person's name"},
             {"address", "TEXT", "address"},
             {"occupation", "TEXT", "occupation"},
             {"info", "TEXT", "other information"},
             DataOption(),
             CascadeOption()},
            RunEnrol};
}
