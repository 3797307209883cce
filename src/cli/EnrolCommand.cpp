#include <iostream>

#include "cli/CommonOptions.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"

namespace {

int RunEnrol(const CommandLine& args) {
    const auto photos = SixPhotos(args);
    const bool refuseDuplicates = args.Has("no-duplicates");
    Duplicate duplicate;
    const int id = EnrolPerson(WorkingLocations(args), photos,
                               {DetailOption(args, "name"), DetailOption(args, "address"),
                                DetailOption(args, "occupation"), DetailOption(args, "info")},
                               refuseDuplicates, duplicate);
    if (duplicate.id != 0)
        std::cerr << "orvanta-cli enrol: " << DuplicateText(duplicate)
                  << (refuseDuplicates ? ": not enrolled (--no-duplicates)"
                                       : ": enrolled all the same")
                  << "\n";
    if (id == 0) return 1;
    // The person is saved whatever becomes of standard output; the id is not lost with it.
    if (!(std::cout << id << "\n" << std::flush))
        std::cerr << "orvanta-cli enrol: the person is saved as id " << id << "\n";
    return 0;
}

}  // namespace

SubCommand EnrolCommand() {
    return {"enrol",
            "P1 P2 P3 P4 P5 P6",
            "Loads, trains and saves one person from six photos into face.db and images/ of\n"
            "the working folder, as the Training Zone does, and prints the new person's id\n"
            "alone on standard output. Blank details get the Training Zone's default texts.\n"
            "When most of the faces already match an enrolled person (by the lbp method's\n"
            "decision: the same person enrolled before, or a look-alike), a warning naming\n"
            "that person goes to standard error and the person is enrolled all the same,\n"
            "unless --no-duplicates is given (then nothing is saved and the exit code is 1).",
            {{"name", "TEXT", "the person's name"},
             {"address", "TEXT", "address"},
             {"occupation", "TEXT", "occupation"},
             {"info", "TEXT", "other information"},
             NoDuplicatesOption(),
             DataOption(),
             CascadeOption()},
            RunEnrol};
}
