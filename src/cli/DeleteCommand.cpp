/*
 * Removes one enrolled person by id, reading both the id and the working folder from the command
 * line before the store is touched.
 */
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "persons/PersonStore.h"

namespace {

int RunDelete(const CommandLine& args) {
    const int id = PersonIdArgument(args);
    const FileLocations locations = WorkingLocations(args);
    DbConnection db;
    // The && keeps DeletePerson from running on a store that did not open; either failure ends in
    // the message below.
    const bool deleted =
        OpenPersons(db, locations) && PersonStore(db, locations.imagesPath).DeletePerson(id);
    if (!deleted) throw CommandFailure("no person with id " + std::to_string(id) + " is enrolled");
    return 0;
}

}  // namespace

SubCommand DeleteCommand() {
    return {"delete",
            "ID",
            "Removes the enrolled person ID from the working folder: the rows of face.db and\n"
            "the thirteen image files. The id is not given to anyone else until a new person\n"
            "is saved with the highest id gone.",
            {DataOption()},
            RunDelete};
}
