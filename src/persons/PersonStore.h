#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/DbConnection.h"
#include "face/CoeffTable.h"

// The four details typed at enrolment.
struct PersonDetails {
    std::string name;
    std::string address;
    std::string occupation;
    std::string otherinfo;
};

// One facedata row.
struct PersonRow {
    int id = 0;
    double threshold = 0.0;
    PersonDetails details;
};

// How enrolled persons are kept in a working folder: the facedata and coeff tables of face.db and
// thirteen image files per person in images/, every name beginning with the person's id. No
// other code writes SQL about persons or builds a person's file name.
//
//     DbConnection db;
//     db.Open(locations.dbPath.c_str());
//     PersonStore store(db, locations.imagesPath);
//     for (const PersonRow& person : store.Persons()) show(store.PhotoPath(person.id));
//
// The store borrows the connection, which must be open and outlive it. Database failures leave as
// DbException.
class PersonStore {
public:
    static constexpr int kFaceCount = kCoeffRows;
    static constexpr int kEigenCount = kCoeffColumns;
    static constexpr int kFileCount = kEigenCount + kFaceCount + 2;

    // imagesPath ends with the separator; file names are appended to it directly.
    PersonStore(DbConnection& db, std::string imagesPath);

    // Both tables exist.
    bool HasTables();
    // Creates facedata, then coeff, whichever is missing.
    void CreateMissingTables();

    // Every person in row order (ascending id); none when facedata is missing.
    std::vector<PersonRow> Persons();
    // The ids alone, in row order; a missing facedata table is a DbException, as for a reader
    // that was told the tables exist.
    std::vector<int> PersonIds();
    // The person's row, or nothing when the id is not enrolled.
    std::optional<PersonRow> FindPerson(int id);

    // Inserts the facedata row (the id left to the database) and the six coeff rows in face
    // order; returns the new id. The caller holds the transaction.
    int InsertPerson(float threshold, const PersonDetails& details, const CoeffTable& normCoeffs);

    // The person's image files, each the images path, the id and the rest of the name.
    std::string EigenFacePath(int id, int eigenFace) const;  // "N0.jpg" ... "N4.jpg"
    std::string ColourFacePath(int id, int face) const;      // "Nimg0.jpg" ... "Nimg5.jpg"
    std::string PhotoPath(int id) const;                     // "Nimg.jpg", the first photograph
    std::string AveragePath(int id) const;                   // "Navg.jpg"
    // All thirteen in the order they are written: eigenfaces, colour faces, photograph, average.
    std::vector<std::string> FilePaths(int id) const;

    const std::string& ImagesPath() const { return m_imagesPath; }

private:
    std::string Prefix(int id) const;

    DbConnection& m_db;
    std::string m_imagesPath;
};
