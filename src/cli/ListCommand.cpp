#include <filesystem>
#include <iostream>

#include "cli/JsonText.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "db/DbConnection.h"
#include "db/DbException.h"
#include "platform/MessageBox.h"

namespace {

struct Person {
    int id;
    double threshold;
    std::string name, address, occupation, otherinfo;
};

std::vector<Person> EnrolledPersons(const std::string& dbPath) {
    // Listing must not leave an empty face.db behind where there was none.
    if (!std::filesystem::exists(dbPath)) return {};
    DbConnection db;
    db.Open(dbPath.c_str());
    if (!db.HasTable("facedata")) return {};
    std::vector<Person> persons;
    for (DbCursor rows = db.RunQuery("select * from facedata;"); !rows.IsAtEnd(); rows.Advance()) {
        persons.push_back({rows.IntValue(0, 0), rows.RealValue(1, 0.0), rows.TextValue(2, ""),
                           rows.TextValue(3, ""), rows.TextValue(4, ""), rows.TextValue(5, "")});
    }
    return persons;
}

void PrintJson(const std::vector<Person>& persons) {
    std::cout << "[";
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const Person& p = persons[i];
        std::cout << (i ? ", " : "") << "{\"id\": " << p.id
                  << ", \"threshold\": " << JsonNumber(p.threshold)
                  << ", \"name\": " << JsonString(p.name)
                  << ", \"address\": " << JsonString(p.address)
                  << ", \"occupation\": " << JsonString(p.occupation)
                  << ", \"otherinfo\": " << JsonString(p.otherinfo) << "}";
    }
    std::cout << "]\n";
}

void PrintTable(const std::vector<Person>& persons) {
    for (const Person& p : persons) {
        std::cout << p.id << "\t" << JsonNumber(p.threshold) << "\t" << p.name << "\t" << p.address
                  << "\t" << p.occupation << "\t" << p.otherinfo << "\n";
    }
}

int RunList(const CommandLine& args) {
    if (!args.Positional().empty()) throw UsageError("unexpected argument " + args.Positional()[0]);
    std::vector<Person> persons;
    try {
        persons = EnrolledPersons(WorkingLocations(args).dbPath);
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
        "name, address, occupation and other information, separated by tabs.",
        {{"json", "", "print one JSON array of {id, threshold, name, address, ...}"}, DataOption()},
        RunList};
}
