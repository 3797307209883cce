/*
 * Turns the single positional argument into an absolute archive path, has ExportGallery write the
 * working folder's gallery there and prints how many persons went in.
 */
#include <filesystem>
#include <iostream>

#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "persons/GalleryArchive.h"

namespace {

int RunExport(const CommandLine& args) {
    if (args.Positional().size() != 1)
        throw UsageError("expected 1 archive, got " + std::to_string(args.Positional().size()));
    // Made absolute and normalised so that the success line shows the full path whatever was
    // typed: in /a/b, ../x.tar becomes /a/x.tar.
    const std::string archive =
        std::filesystem::absolute(args.Positional()[0]).lexically_normal().string();
    const GalleryArchiveOutcome outcome = ExportGallery(WorkingLocations(args), archive);
    // A non-empty problem is the sign of failure; throwing here keeps the success line from being
    // printed.
    if (!outcome.problem.empty()) throw CommandFailure(outcome.problem);
    std::cout << "exported " << outcome.ids.size()
              << (outcome.ids.size() == 1 ? " person" : " persons") << " to " << archive << "\n";
    return 0;
}

}  // namespace

SubCommand ExportCommand() {
    return {"export",
            "ARCHIVE",
            "Writes the gallery of the working folder (face.db and the persons' files in\n"
            "images/) to the new tar file ARCHIVE, with a manifest of checksums. Saves and\n"
            "deletes by other programs wait until the persons have been read, so the archive\n"
            "holds whole persons only. An existing ARCHIVE is never overwritten.",
            {DataOption()},
            RunExport};
}
