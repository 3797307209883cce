#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "db/DbConnection.h"
#include "face/CoeffTable.h"
#include "face/FaceFormat.h"
#include "face/ImageFile.h"
#include "persons/FileEnv.h"
#include "persons/FileStamp.h"
#include "persons/PersonDetails.h"

class StampFolder;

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

// A person to be stored, as AddPerson takes one.
struct NewPerson {
    float threshold = 0.0f;
    PersonDetails details;
    CoeffTable normCoeffs{};
    std::vector<std::vector<unsigned char>> files;  // the thirteen, in the order of FilePaths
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
//     PersonStore store(db, locations.imagesPath);
//     if (std::string problem = store.Open(locations.dbPath, PersonStore::IfMissing::Leave);
//         !problem.empty())
//         return report(problem);
//     if (db.IsOpen())
//         for (const PersonRow& person : store.Persons())
//             show(store.ReadImage(store.PhotoPath(person.id)));
//
// A person is whole (a facedata row, six coeff rows, thirteen files) or, after the next
// OpenFolder, gone: the id is first recorded as unfinished (committed), then the files are
// written under temporary names ("7img0.jpg.tmp"), synced and renamed over their final names, the
// folder is synced, and only then are the rows committed, with the id no longer unfinished. A
// delete commits the rows' removal with the id unfinished, then removes the files. Only the files
// of an unfinished id without a row are ever removed, so a file of images/ that only looks like a
// person's stays, and a new person never takes an id whose files exist.
//
// face.db and images/ both name their gallery (the table gallery, the file images/gallery.id),
// written at the first save or delete; until then a folder of an earlier version is used as it
// is. A face.db that is missing, empty or another gallery's while images/ holds persons' files is
// refused, and then nothing is created or removed.
//
// The store borrows the connection, which must outlive it, and the file operations. Database
// failures leave as DbException, after any transaction of the store is rolled back.
class PersonStore {
public:
    static constexpr int kFaceCount = kFacesPerPerson;
    static constexpr int kEigenCount = kEigenFacesPerPerson;
    static constexpr int kFileCount = kEigenCount + kFaceCount + 2;
    // The format of every image file, chosen by the names' ending.
    static constexpr const char* kImageEnding = ".jpg";

    // The file in images/ that names the gallery.
    static constexpr const char* kGalleryFileName = "gallery.id";
    // Longer ids would not fit the file names' nine digits.
    static constexpr int kMaxId = 999999999;

    // imagesPath ends with the separator; file names are appended to it directly.
    PersonStore(DbConnection& db, std::string imagesPath, FileEnv& files = CurrentFileEnv());

    // What to do when there is no face.db: leave the connection closed (nobody is enrolled), or
    // create it (for a save).
    enum class IfMissing { Leave, Create };
    // Opens face.db at dbPath on the connection (creating it only when told to and only while
    // images/ holds no person's files), then OpenFolder, and removes the recognition cache's
    // stale temporaries beside it. Returns what keeps the folder from use, or empty text; nothing
    // is created then.
    std::string Open(const std::string& dbPath, IfMissing ifMissing);
    // Makes the working folder fit for use; call it once after opening the connection. Checks
    // the tables that exist (LayoutProblem) and that face.db is the gallery of images/
    // (GalleryProblem), then removes what an interrupted save or delete left (RemoveLeftovers).
    // Returns what is wrong, empty when the folder can be used; a missing table is no problem
    // while images/ holds no person's files.
    std::string OpenFolder();
    // What makes the existing tables unusable (columns, their order, their declared types, a
    // trigger on them or a view that reads them), or empty text.
    std::string LayoutProblem();
    // Why face.db cannot be used with images/: it holds no persons' table, or it is another
    // gallery's, while images/ holds persons' files; or images/gallery.id cannot be read. Empty
    // text when they belong together or may be made to (a folder of an earlier version).
    std::string GalleryProblem();
    // Finishes every unfinished id without a facedata row: removes its files (final and
    // temporary names) and then the record, taking the database's write lock first so that a
    // save in progress elsewhere is waited for. Does nothing unless face.db and images/ name the
    // same gallery, and leaves what it cannot remove (or a read-only face.db) for the next time.
    void RemoveLeftovers();

    // Both persons' tables exist.
    bool HasTables();
    // Creates whichever of the tables is missing: facedata, coeff and those naming the gallery
    // and the unfinished ids.
    void CreateMissingTables();

    // Every person in row order (ascending id); none when facedata is missing.
    std::vector<PersonRow> Persons();
    // The ids alone, in row order; a missing facedata table is a DbException, as for a reader
    // that was told the tables exist.
    std::vector<int> PersonIds();
    // The person's row, or nothing when the id is not enrolled (or facedata is missing).
    std::optional<PersonRow> FindPerson(int id);

    // Stores a new person: the facedata row under the next free id (one more than any id of a
    // row or an unfinished one, passing over ids whose files exist), the six coeff rows in face
    // order and the thirteen encoded image files in the order of FilePaths, creating the images
    // folder and the tables when missing. The rows are read back before the commit. Returns the
    // new id, or 0 with the reason in `problem` when a file could not be written or face.db did
    // not keep the rows; nothing of the person stays then, nor when a DbException leaves.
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
    // The same, with the reason the file could not be read (FileEnv::ReadFile) in readError; an
    // empty image without one could not be decoded.
    cv::Mat ReadImage(const std::string& path, Decoder decode, std::error_code& readError) const;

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
    // What images/gallery.id says: nothing (missing, or empty after an interrupted write), a
    // gallery's id, or a problem.
    struct GalleryMark {
        std::string id;
        std::string problem;
    };

    std::string Prefix(int id) const;
    // The gallery id kept in face.db, or empty text.
    std::string GalleryId();
    GalleryMark ReadGalleryMark() const;
    std::error_code WriteGalleryMark(const std::string& id);
    // Writes the gallery's name into face.db and images/ where either lacks it; see GalleryProblem.
    std::string NameTheGallery();
    // The ids that have files of their final names in images/, ascending; none without images/.
    std::error_code IdsWithFiles(std::vector<int>& ids) const;
    // What was found at face.db ("face.db is missing"), joined by `holds` to what images/ holds,
    // and what to do; empty text when images/ holds no person's files.
    std::string PersonsFilesProblem(const std::string& found, const std::string& holds) const;
    // Records the next free id as unfinished (committed) and returns it; 0 with the problem when
    // there is none.
    int ReserveId(std::string& problem);
    bool IsUnfinished(int id);
    std::vector<int> UnfinishedWithoutRow();
    // Inserts the rows and reads them back; false with the problem when they differ.
    bool InsertPerson(int id, float threshold, const PersonDetails& details,
                      const CoeffTable& normCoeffs, std::string& problem);
    int InsertAndWrite(int id, float threshold, const PersonDetails& details,
                       const CoeffTable& normCoeffs,
                       const std::vector<std::vector<unsigned char>>& files, std::string& problem);
    std::string WriteFiles(int id, const std::vector<std::vector<unsigned char>>& files);
    // The id whose file name this is (a name in images/, without the folder), or 0.
    int OwnerOf(const std::string& fileName) const;
    void RemoveLeftoversQuietly() noexcept;
    // The rows of person id go, and the id is recorded as unfinished, in the caller's
    // transaction; RemoveFilesOfDeleted after its commit removes the files.
    void RemoveRowsOf(int id);
    void RemoveFilesOfDeleted() noexcept;

    DbConnection& m_db;
    std::string m_imagesPath;
    FileEnv& m_files;

public:
    // At most count persons with ids above afterId, in ascending id order, each with the stamps
    // of its files: a large list is read a page at a time.
    std::vector<PersonSnapshot> PersonSnapshots(int afterId, int count);
    // How many persons have ids above afterId; none when facedata is missing.
    int PersonCount(int afterId = 0);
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
    // The stamps of the person's files in the images folder held open.
    std::vector<std::optional<FileStamp>> Stamps(const StampFolder& folder, int id) const;
    // Whether the id holds the person read as `shown`; call it inside a transaction.
    ChangeOutcome Compare(const PersonSnapshot& shown);

public:
    // The person's six coeff rows in face order, or nothing when it has not exactly six.
    std::optional<CoeffTable> NormCoeffs(int id);
    // Stores the persons as AddPerson stores one, all in one transaction: every one of them is
    // saved, or none is (also when the program is killed midway: their ids are unfinished, and
    // the next OpenFolder removes the files written). Returns their new ids in the given order, or
    // none with the reason in `problem`; a DbException leaves nothing either.
    std::vector<int> AddPersons(const std::vector<NewPerson>& persons, std::string& problem);

private:
    // Saves persons[i] under the reserved ids[i], all in one transaction; none when an id is no
    // longer unfinished (another program's clean-up took it) or the problem says why.
    std::vector<int> InsertAndWriteAll(const std::vector<int>& ids,
                                       const std::vector<NewPerson>& persons, std::string& problem);
};
