/*
 * Compares a working folder with what whole persons should leave in it. The ids in facedata decide
 * which coeff rows and image names are expected; the check goes from each id to its rows and
 * files, then from images/ back to the expected names, and returns the first mismatch as text.
 */
#include "persons/WholePersons.h"

#include <opencv2/imgcodecs.hpp>

#include "db/DbConnection.h"

namespace fs = std::filesystem;

std::set<std::string> PersonFileNames(int id) {
    const std::string n = std::to_string(id);
    std::set<std::string> names{n + "img.jpg", n + "avg.jpg"};
    for (int q = 0; q < 6; ++q) names.insert(n + "img" + std::to_string(q) + ".jpg");
    // For person 1 these are 10.jpg to 14.jpg; with the two names above and six colour faces that
    // makes thirteen.
    for (int q = 0; q < 5; ++q) names.insert(n + std::to_string(q) + ".jpg");
    return names;
}

std::vector<int> EnrolledIds(const fs::path& folder) {
    std::vector<int> ids;
    if (!fs::exists(folder / "face.db")) return ids;
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    if (!db.HasTable("facedata")) return ids;
    for (DbCursor rows = db.RunQuery("select id from facedata order by id;"); !rows.IsAtEnd();
         rows.Advance())
        ids.push_back(rows.IntValue(0, 0));
    return ids;
}

std::string WholePersonsProblem(const fs::path& folder) {
    const fs::path images = folder / "images";
    std::set<std::string> expected;
    for (const int id : EnrolledIds(folder)) {
        DbConnection db;
        db.Open((folder / "face.db").c_str());
        const std::string count = "select count(*) from coeff where id = " + std::to_string(id);
        if (const int rows = db.RunScalarQuery(count.c_str()); rows != 6)
            return "person " + std::to_string(id) + " has " + std::to_string(rows) + " coeff rows";
        for (const std::string& name : PersonFileNames(id)) {
            // symlink_status does not follow a link at the name itself, so a link to a good
            // picture counts as lacking.
            if (!fs::is_regular_file(fs::symlink_status(images / name)))
                return "person " + std::to_string(id) + " lacks " + name;
            if (cv::imread((images / name).string()).empty()) return name + " does not decode";
        }
        expected.merge(PersonFileNames(id));
    }
    // Reached only if no enrolled person lacks a file.
    if (!fs::exists(images)) return {};
    for (const auto& entry : fs::directory_iterator(images)) {
        const std::string name = entry.path().filename().string();
        // The file naming the gallery belongs to images/ itself.
        if (!expected.contains(name) && name != "gallery.id") return name + " is left in images/";
    }
    return {};
}
