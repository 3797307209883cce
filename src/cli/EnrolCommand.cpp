/*
 * Enrols one person from six photos or from captured frames and reports as it goes. Both kinds of
 * input end as six paths, after which loading, training, the duplicate check and saving run the
 * same way. Messages go to standard error and standard output receives the new id alone, so a
 * script can read it. The steps are called one by one, not through EnrolPerson, because something
 * is printed between them.
 */
#include <iostream>

#include "cli/CaptureOptions.h"
#include "cli/CommonOptions.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"

namespace {

int RunEnrol(const CommandLine& args) {
    // Details that cannot be stored are refused before any work is done.
    const PersonDetails details{DetailOption(args, "name"), DetailOption(args, "address"),
                                DetailOption(args, "occupation"), DetailOption(args, "info")};
    const FileLocations locations = WorkingLocations(args);
    std::array<std::string, CFaceTrain::kFaceCount> photos;
    // With a source given, CaptureSourceOption has already refused positional photos, so the two
    // branches cannot compete.
    if (std::optional<CaptureSource> source = CaptureSourceOption(args)) {
        const std::optional<std::array<std::string, CFaceTrain::kFaceCount>> frames =
            CaptureSixFrames(*source, locations);
        // CaptureSixFrames has printed the reason, so the distinct exit code is returned without
        // throwing; an exception would add another message and end with a different code.
        if (!frames) return kCaptureFailed;
        photos = *frames;
    } else {
        photos = SixPhotos(args);
    }
    CFaceTrain trainer(locations.cascadePath);
    if (const std::string problem = LoadAndTrain(trainer, photos); !problem.empty()) {
        std::cerr << problem << "\n";
        throw CommandFailure("the six photos could not be loaded");
    }
    std::cerr << "Training Done.\n";
    const bool refuseDuplicates = args.Has("no-duplicates");
    // The check has to precede SavePerson, or the person being enrolled could be found as their
    // own duplicate. Without --no-duplicates a match is just a warning and control goes on to the
    // save.
    if (const Duplicate duplicate = FindDuplicate(locations); duplicate.id != 0) {
        std::cerr << "orvanta-cli enrol: " << DuplicateText(duplicate)
                  << (refuseDuplicates ? ": not enrolled (--no-duplicates)"
                                       : ": enrolled all the same")
                  << "\n";
        if (refuseDuplicates) return 1;
    }
    const SaveOutcome saved = SavePerson(trainer, locations, details);
    std::cerr << (saved.id != 0 ? "Training Data has been Saved." : saved.problem) << "\n";
    // The problem was printed on the line above, so a plain return avoids saying it twice.
    if (saved.id == 0) return 1;
    // The person is saved whatever becomes of standard output; the id is not lost with it.
    if (!(std::cout << saved.id << "\n" << std::flush))
        std::cerr << "orvanta-cli enrol: the person is saved as id " << saved.id << "\n";
    // Success even when the id could not be written: the person is stored, and a caller that
    // retried after an error code would enrol them a second time. The flush above makes a failed
    // write show up there, while the id can still be sent to standard error.
    return 0;
}

}  // namespace

// The capture options are picked by index, so one added to CaptureOptions must be added to this
// list too, or the parser will refuse it as unknown.
SubCommand EnrolCommand() {
    return {"enrol",
            "P1 P2 P3 P4 P5 P6 | --video FILE | --camera N",
            "Loads, trains and saves one person from six photos into face.db and images/ of\n"
            "the working folder, as the Training Zone does, and prints the new person's id\n"
            "alone on standard output. Blank details get the Training Zone's default texts.\n"
            "When most of the faces already match an enrolled person (by the lbp method's\n"
            "decision: the same person enrolled before, or a look-alike), a warning naming\n"
            "that person goes to standard error and the person is enrolled all the same,\n"
            "unless --no-duplicates is given (then nothing is saved and the exit code is 1).\n"
            "With --video or --camera, the six photos are frames of the video (from start to\n"
            "end) or of the camera (for 6 s): each shows exactly one face, the sharpest of each\n"
            "sixth of the time. They are saved under captures/ in the working folder and\n"
            "reported on standard error. Exit code 2 when the source cannot be read or gives\n"
            "no six such frames.",
            {CaptureOptions()[0],
             CaptureOptions()[1],
             {"name", "TEXT", "the person's name"},
             {"address", "TEXT", "address"},
             {"occupation", "TEXT", "occupation"},
             {"info", "TEXT", "other information"},
             NoDuplicatesOption(),
             DataOption(),
             CascadeOption()},
            RunEnrol};
}
