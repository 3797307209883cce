#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "db/DbConnection.h"
#include "face/CoeffTable.h"
#include "face/ImageFile.h"
#include "persons/FileEnv.h"
#include "recognition/FileStamp.h"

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

// A person as it was read, to tell later whether the id still holds that very person: its row
// and the stamps of its six colour faces and its photograph (none for a file that could not be
// looked at). Files are replaced, never rewritten, so a person enrolled under a freed id has
// other stamps even with the same details.
struct PersonSnapshot {
    PersonRow row;
    std::vector<std::optional<FileStamp>> stamps;  // colour faces 0 to 5, then the photograph
};

// Some of the four details; a detail without a value stays as it is stored.
struct DetailChanges {
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::optional<std::string> occupation;
    std::optional<std::string> otherinfo;
};

// What became of a change asked for a person as it was read.
enum class ChangeOutcome {
    kDone,
    kGone,      // no person has the id any more; nothing was changed
    kReplaced,  // the id holds another person, or the person was changed; nothing was changed
};

// How enrolled persons are kept in a working folder: the facedata and coeff tables of face.db and
// thirteen image files per person in images/, every name beginning with the person's id. No
// other code writes SQL about persons or builds a person's file name.
//
//     DbConnection db;
//     db.Open(locations.dbPath.c_str());
//     PersonStore store(db, locations.imagesPath);
//     if (std::string problem = store.OpenFolder(); !problem.empty()) return report(problem);
//     for (const PersonRow& person : store.Persons())
//     show(store.ReadImage(store.PhotoPath(person.id)));
//
// A person is whole (a facedata row, six coeff rows, thirteen files) or, after the next
// OpenFolder, gone: files are written under temporary names ("7img0.jpg.tmp"), synced and renamed
// over their final names, the folder is synced, and only then are the rows committed. Whatever
// an interrupted save or delete leaves behind belongs to an id without a row, or has a temporary
// name, and OpenFolder removes it.
//
// The store borrows the connection, which must be open and outlive it, and the file operations.
// Database failures leave as DbException, after any transaction of the store is rolled back.
class PersonStore {
public:
    static constexpr int kFaceCount = kCoeffRows;
    static constexpr int kEigenCount = kCoeffColumns;
    static constexpr int kFileCount = kEigenCount + kFaceCount + 2;
    // The format of every image file, chosen by the names' ending.
    static constexpr const char* kImageEnding = ".jpg";

    // imagesPath ends with the separator; file names are appended to it directly.
    PersonStore(DbConnection& db, std::string imagesPath, FileEnv& files = CurrentFileEnv());

    // Makes the working folder fit for use; call it once after opening the connection. Checks
    // the columns of the tables that exist and, when they are right, removes what an interrupted
    // save or delete left in images/ (RemoveLeftovers). Returns what is wrong with the tables,
    // empty when the folder can be used; a missing table is no problem here.
    std::string OpenFolder();
    // What makes the existing tables unusable (columns, their order, their declared types), or
    // empty text.
    std::string LayoutProblem();
    // Removes the person files of ids that have no facedata row, and every temporary file, taking
    // the database's write lock first so that a save in progress elsewhere is waited for. Does
    // nothing while facedata does not exist (files there belong to no database of ours), and
    // leaves files it cannot remove (or a read-only face.db) for the next time.
    void RemoveLeftovers();

    // Both tables exist.
    bool HasTables();
    // Creates facedata, then coeff, whichever is missing.
    void CreateMissingTables();

    // Every person in row order (ascending id); none when facedata is missing.
    std::vector<PersonRow> Persons();
    // The ids alone, in row order; a missing facedata table is a DbException, as for a reader
    // that was told the tables exist.
    std::vector<int> PersonIds();
    // The person's row, or nothing when the id is not enrolled (or facedata is missing).
    std::optional<PersonRow> FindPerson(int id);

    // Stores a new person: the facedata row (the id left to the database), the six coeff rows in
    // face order and the thirteen encoded image files in the order of FilePaths, creating the
    // images folder and the tables when missing. Returns the new id, or 0 with the reason in
    // `problem` when a file could not be written; nothing of the person stays then, nor when a
    // DbException leaves.
    int AddPerson(float threshold, const PersonDetails& details, const CoeffTable& normCoeffs,
                  const std::vector<std::vector<unsigned char>>& files, std::string& problem);
    // Replaces the four details; the id, the threshold and the faces stay. False when the id is
    // not enrolled.
    bool UpdateDetails(int id, const PersonDetails& details);
    // Removes the person's rows in one transaction, then the files. False when the id is not
    // enrolled. A database failure leaves the person whole; files that cannot be removed after
    // the commit go at the next OpenFolder or DeletePerson.
    bool DeletePerson(int id);

    // A stored image, read through the file operations and decoded in 8-bit colour by decode;
    // empty when it cannot be read or decoded.
    using Decoder = cv::Mat (*)(const std::vector<unsigned char>& bytes);
    cv::Mat ReadImage(const std::string& path, Decoder decode = DecodePhoto) const;

    // The person's image files, each the images path, the id and the rest of the name.
    std::string EigenFacePath(int id, int eigenFace) const;  // "N0.jpg" ... "N4.jpg"
    std::string ColourFacePath(int id, int face) const;      // "Nimg0.jpg" ... "Nimg5.jpg"
    // The same file's name within the images folder, for looking it up relative to the folder.
    static std::string ColourFaceName(int id, int face);
    std::string PhotoPath(int id) const;    // "Nimg.jpg", the first photograph
    std::string AveragePath(int id) const;  // "Navg.jpg"
    // All thirteen in the order they are written: eigenfaces, colour faces, photograph, average.
    std::vector<std::string> FilePaths(int id) const;

    const std::string& ImagesPath() const { return m_imagesPath; }

private:
    std::string Prefix(int id) const;
    int InsertPerson(float threshold, const PersonDetails& details, const CoeffTable& normCoeffs);
    int InsertAndWrite(float threshold, const PersonDetails& details, const CoeffTable& normCoeffs,
                       const std::vector<std::vector<unsigned char>>& files, std::string& problem);
    std::string WriteFiles(int id, const std::vector<std::vector<unsigned char>>& files);
    // The id whose file name this is (a name in images/, without the folder), or 0.
    int OwnerOf(const std::string& fileName) const;
    std::vector<std::string> Leftovers();
    void RemoveLeftoversQuietly() noexcept;

    DbConnection& m_db;
    std::string m_imagesPath;
    FileEnv& m_files;

public:
    // Every person as Persons gives them, each with the stamps of its files.
    std::vector<PersonSnapshot> PersonSnapshots();
    // The stamps of the person's files, in the order of PersonSnapshot::stamps.
    std::vector<std::optional<FileStamp>> Stamps(int id) const;
    // Writes the changed details of the person read as `shown`, in one transaction that first
    // checks that its row and its stamps are still those read; nothing is written otherwise.
    ChangeOutcome UpdateDetailsIfUnchanged(const PersonSnapshot& shown,
                                           const DetailChanges& changes);
    // Deletes the person read as `shown`, as DeletePerson does, if its row and its stamps are
    // still those read; nothing is removed otherwise.
    ChangeOutcome DeletePersonIfUnchanged(const PersonSnapshot& shown);

private:
    // Whether the id holds the person read as `shown`; call it inside a transaction.
    ChangeOutcome Compare(const PersonSnapshot& shown);
};
