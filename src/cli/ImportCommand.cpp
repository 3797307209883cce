#include <filesystem>
#include <iostream>

#include "cli/ShownText.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "persons/GalleryArchive.h"

namespace {

int RunImport(const CommandLine& args) {
    if (args.Positional().size() != 1)
        throw UsageError("expected 1 archive, got " + std::to_string(args.Positional().size()));
    const std::string archive =
        std::filesystem::absolute(args.Positional()[0]).lexically_normal().string();
    const GalleryArchiveOutcome outcome = ImportGallery(WorkingLocations(args), archive);
    // The problem may quote an entry's name, which the archive chose: escaped, as outside text.
    if (!outcome.problem.empty()) throw CommandFailure(ShownText(outcome.problem));
    // One line per person: the new id it was given.
    for (const int id : outcome.ids) std::cout << id << "\n";
    return 0;
}

}  // namespace

SubCommand ImportCommand() {
    return {"import",
            "ARCHIVE",
            "Adds the persons of ARCHIVE, a tar file written by export, to the working folder\n"
            "as new persons and prints their new ids, one a line. The whole archive is checked\n"
            "first (its manifest, format version, entries and checksums); then all of its\n"
            "persons are saved, or none. The persons already enrolled stay as they are.",
            {DataOption()},
            RunImport};
}
