/*
 * Changes some details of an enrolled person and keeps the rest. The new texts are read and
 * checked first, then the stored row is fetched, overlaid with the options given and written back
 * whole. The option table drives all three steps, so a further detail needs an entry there as well
 * as in the command's option list.
 */
#include "cli/CommonOptions.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"

namespace {

// The options that name a detail, and the detail each replaces.
const std::vector<std::pair<std::string, std::string PersonDetails::*>> kDetailOptions = {
    {"name", &PersonDetails::name},
    {"address", &PersonDetails::address},
    {"occupation", &PersonDetails::occupation},
    {"info", &PersonDetails::otherinfo}};

int RunEdit(const CommandLine& args) {
    const int id = PersonIdArgument(args);
    // Tests presence and not content, so --name "" counts as a change and empties the name; no
    // default text is put in its place.
    if (std::none_of(kDetailOptions.begin(), kDetailOptions.end(),
                     [&](const auto& option) { return args.Has(option.first); }))
        throw UsageError("nothing to change: give --name, --address, --occupation or --info");
    PersonDetails given;
    // Options not given read as empty here, which is why the overlay below asks Has again before
    // copying.
    for (const auto& [option, detail] : kDetailOptions) given.*detail = DetailOption(args, option);
    const FileLocations locations = WorkingLocations(args);
    bool edited = false;
    try {
        DbConnection db;
        if (OpenPersons(db, locations)) {
            PersonStore store(db, locations.imagesPath);
            if (std::optional<PersonRow> person = store.FindPerson(id)) {
                for (const auto& [option, detail] : kDetailOptions)
                    if (args.Has(option)) person->details.*detail = given.*detail;
                // UpdateDetails takes the full set: with --address alone, name, occupation and
                // other information go back as they were read.
                edited = store.UpdateDetails(id, person->details);
            }
        }
    } catch (const DbException& error) {
        AfxMessageBox(error.Message());
        // The message has been shown already, so the code is returned directly; a CommandFailure
        // would print a second one.
        return 1;
    }
    if (!edited) throw CommandFailure("no person with id " + std::to_string(id) + " is enrolled");
    return 0;
}

}  // namespace

SubCommand EditCommand() {
    return {"edit",
            "ID",
            "Changes the details of the enrolled person ID in face.db of the working folder:\n"
            "only the details given change, each exactly as given; the faces and the id stay.",
            {{"name", "TEXT", "the person's name"},
             {"address", "TEXT", "address"},
             {"occupation", "TEXT", "occupation"},
             {"info", "TEXT", "other information"},
             DataOption()},
            RunEdit};
}
