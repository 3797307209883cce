/*
 * Reads all enrolled persons of the working folder into memory, then prints them as one JSON array
 * or as tab-separated lines. Printing starts only after EnrolledPersons has returned, so a
 * DbException cannot leave half a list behind; RunList catches it, shows its message and returns
 * 1.
 */
#include <iostream>

#include "cli/JsonText.h"
#include "cli/ShownText.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "db/DbConnection.h"
#include "db/DbException.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"

namespace {

std::vector<PersonRow> EnrolledPersons(const FileLocations& locations) {
    // Listing must not leave an empty face.db behind where there was none.
    DbConnection db;
    // A false result counts as nobody enrolled, not as an error: --json then prints [] and the
    // exit code is 0.
    if (!OpenPersons(db, locations)) return {};
    // The rows are returned by value, so they stay usable once db is gone.
    return PersonStore(db, locations.imagesPath).Persons();
}

void PrintJson(const std::vector<PersonRow>& persons) {
    std::cout << "[";
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const PersonRow& p = persons[i];
        // The comma goes before every person but the first, so none trails the last one.
        std::cout << (i ? ", " : "") << "{\"id\": " << p.id
                  << ", \"threshold\": " << JsonNumber(p.threshold)
                  << ", \"name\": " << JsonString(p.details.name)
                  << ", \"address\": " << JsonString(p.details.address)
                  << ", \"occupation\": " << JsonString(p.details.occupation)
                  << ", \"otherinfo\": " << JsonString(p.details.otherinfo) << "}";
    }
    std::cout << "]\n";
}

// Prints nothing for an empty list. A threshold that is infinite or NaN appears as null here too,
// since JsonNumber writes it.
void PrintTable(const std::vector<PersonRow>& persons) {
    for (const PersonRow& p : persons) {
        // Escaped, so that a tab or a line break in a detail cannot make fields or persons.
        std::cout << p.id << "\t" << JsonNumber(p.threshold) << "\t" << ShownText(p.details.name)
                  << "\t" << ShownText(p.details.address) << "\t" << ShownText(p.details.occupation)
                  << "\t" << ShownText(p.details.otherinfo) << "\n";
    }
}

int RunList(const CommandLine& args) {
    // Only the first stray argument is named, however many there are.
    if (!args.Positional().empty()) throw UsageError("unexpected argument " + args.Positional()[0]);
    std::vector<PersonRow> persons;
    try {
        persons = EnrolledPersons(WorkingLocations(args));
    } catch (const DbException& error) {
        AfxMessageBox(error.Message());
        return 1;
    }
    if (args.Has("json"))
        PrintJson(persons);
    else
        PrintTable(persons);
    return 0;
}

}  // namespace

SubCommand ListCommand() {
    return {
        "list",
        "",
        "Prints the enrolled persons of the working folder, one per line: id, threshold,\n"
        "name, address, occupation and other information, separated by tabs. Control\n"
        "characters in the details are shown escaped (\\n, \\t, \\x1b), as are bytes that are\n"
        "no UTF-8 (\\xff). --json gives the details exactly, but for such bytes: U+FFFD.",
        {{"json", "", "print one JSON array of {id, threshold, name, address, ...}"}, DataOption()},
        RunList};
}
