/*
 * Saves trained persons into a fresh working folder and checks the three places a save shows up:
 * the tables facedata and coeff in face.db, the files in images/, and the returned outcome with
 * its id and problem text. A test usually trains on six photos, disturbs something (the folder, a
 * photo, the database, or the faces themselves) and then calls SaveTraining. Success is judged by
 * reading everything back, refusal or failure by finding no row and no image of the person. The
 * photo sets are written once per suite and shared, so tests that alter a picture work on their
 * own copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "common/Enrolment.h"
#include "common/FaceDbSchema.h"
#include "common/MessageRecorder.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "db/DbException.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

// Lists folders and links as well as files, and throws when the folder is missing. A set makes the
// comparison independent of the order in which the iterator yields the entries, which is
// unspecified.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// What "%f" makes of a value, read back: the value rounded to six places.
double RoundedToSixPlaces(double value) {
    // For example 0.1234567 becomes the text "0.123457" and comes back as 0.123457. Reading the
    // text back gives the very double that the text stands for, so the tests can compare with
    // EXPECT_EQ and need no tolerance.
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return std::stod(text);
}

// A file that cannot be opened yields an empty vector, not an error, so a missing file shows as a
// mismatch against non-empty bytes.
std::vector<unsigned char> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Person 1's thirteen files and the file naming the gallery.
std::set<std::string> GalleryOfPersonOne() {
    std::set<std::string> names = PersonFileNames(1);
    names.insert("gallery.id");
    return names;
}

// A missing table counts as 0, so a test can ask for "no rows" without knowing whether the save
// got as far as creating the tables. The table name goes into the SQL text as it stands, so pass
// literals only.
int CountRows(DbConnection& db, const char* table) {
    if (!db.HasTable(table)) return 0;
    return db.RunScalarQuery((std::string("select count(*) from ") + table + ";").c_str());
}

// Base of the parameterised suites below too. The photos are static and shared, while the working
// folder belongs to one test, so every test starts without face.db and images/.
class SaveTrainingTest : public testing::Test {
protected:
    // Runs once for each suite, including each suite derived from this fixture; every run makes a
    // new photo folder after the previous suite has deleted its own.
    static void SetUpTestSuite() {
        s_photos = new TempDir;
        s_grace = WritePhotoSet(TestData("grace_hopper.jpg"), s_photos->Path(), "grace");
        s_eileen = WritePhotoSet(TestData("astronaut.png"), s_photos->Path(), "eileen");
    }
    static void TearDownTestSuite() { delete s_photos; }

    // Only the path: the fixture does not create the folder. It has no trailing slash, so tests
    // that build a PersonStore append one.
    fs::path Images() const { return m_work.Path() / "images"; }

    static inline TempDir* s_photos = nullptr;
    static inline PhotoSet s_grace, s_eileen;
    TempDir m_work;
    // Must stay declared after m_work: members are initialised in order of declaration, and this
    // initialiser already needs the folder's path.
    const std::string m_cascade = CopyCascadeInto(m_work.Path());
    MessageRecorder m_messages;
};

TEST_F(SaveTrainingTest, FirstSaveStoresOnePersonInBothTablesAndThirteenFiles) {
    // Covers a save into an existing, empty folder; the next test covers a missing one.
    ASSERT_TRUE(fs::create_directory(Images()));
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, s_grace);
    ASSERT_TRUE(trainer);
    // Texts that would break SQL written into the statement, and texts longer than declared.
    const std::string name = "Grace O'Hopper \"Amazing\"; drop table coeff;--";
    // The letter outside ASCII stands at the very end, so text that is cut short or stored in
    // another encoding no longer compares equal.
    const std::string address = std::string(120, 'a') + " Zoë";
    const std::string occupation = "rear admiral\tand programmer";
    // Line break, doubled quote and backslash must come back exactly as given: two quotes must not
    // shrink to one, as they would if read as an SQL escape.
    const std::string otherinfo = "line 1\nline 2 '' \\ " + std::string(150, 'x');

    const SaveOutcome saved = trainer->SaveTraining(name, address, occupation, otherinfo);
    EXPECT_EQ(saved.id, 1);
    EXPECT_EQ(saved.problem, "");
    EXPECT_TRUE(m_messages.Messages().empty()) << "the caller tells the operator";

    // A second connection sees only committed data, so these checks also prove that the save ended
    // its transaction.
    DbConnection db;
    db.Open(trainer->m_dbPath.c_str());
    // The checks go by column position: 0 is the id, 1 the threshold, 2 to 5 the four texts in the
    // order SaveTraining takes them.
    DbCursor person = db.RunQuery("select * from facedata;");
    ASSERT_FALSE(person.IsAtEnd());
    EXPECT_EQ(person.IntValue(0, 0), 1);
    EXPECT_EQ(person.RealValue(1, -1), RoundedToSixPlaces(trainer->m_threshold));
    EXPECT_EQ(std::string(person.TextValue(2, "")), name);
    EXPECT_EQ(std::string(person.TextValue(3, "")), address);
    EXPECT_EQ(std::string(person.TextValue(4, "")), occupation);
    EXPECT_EQ(std::string(person.TextValue(5, "")), otherinfo);
    // Stepping past the first row must reach the end: one save adds one row.
    person.Advance();
    EXPECT_TRUE(person.IsAtEnd());

    // Rows in face order: the only link between a row and its face.
    int face = 0;
    for (DbCursor rows = db.RunQuery("select * from coeff order by rowid;"); !rows.IsAtEnd();
         rows.Advance(), ++face) {
        // Stops the test before a seventh row would index m_normCoeffs beyond the six faces.
        ASSERT_LT(face, 6);
        EXPECT_EQ(rows.IntValue(0, 0), 1);
        // Column 0 holds the id, so eigenface e sits in column e + 1: eigenface 4 is read from
        // column 5.
        for (int e = 0; e < 5; ++e)
            EXPECT_EQ(rows.RealValue(e + 1, -9), RoundedToSixPlaces(trainer->m_normCoeffs[face][e]))
                << "face " << face << " eigenface " << e;
    }
    // The loop alone would also pass with too few rows, or none; this catches them.
    EXPECT_EQ(face, 6);

    EXPECT_EQ(FileNames(Images()), GalleryOfPersonOne());
    const cv::Mat display = cv::imread((Images() / "1img.jpg").string());
    // The photograph keeps the full size of picture 1, whereas the colour faces are cut to 100 x
    // 100.
    EXPECT_EQ(display.size(), cv::imread(s_grace.training[0]).size());
    EXPECT_EQ(cv::imread((Images() / "1img3.jpg").string()).size(), cv::Size(100, 100));
}

TEST_F(SaveTrainingTest, MissingImagesFolderIsCreatedAndTheNextPersonGetsTheNextId) {
    EXPECT_EQ(EnrolPerson(m_cascade, s_grace, "Grace"), 1);
    EXPECT_EQ(EnrolPerson(m_cascade, s_eileen, "Eileen"), 2);
    // Thirteen names for each person plus one gallery.id, 27 in all: the second save must neither
    // replace files of the first nor add another file of its own.
    std::set<std::string> expected = GalleryOfPersonOne();
    expected.merge(PersonFileNames(2));
    EXPECT_EQ(FileNames(Images()), expected);
}

// A face.db with one of the two tables must be completed, not refused; as it holds no person yet,
// the id is still 1.
TEST_F(SaveTrainingTest, DatabaseWithOnlyCoeffGetsFacedata) {
    {
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        db.RunStatement(face_db_schema::kCoeff);
    }
    EXPECT_EQ(EnrolPerson(m_cascade, s_grace, "Grace"), 1);
    DbConnection db;
    db.Open((m_work.Path() / "face.db").c_str());
    EXPECT_EQ(CountRows(db, "facedata"), 1);
    EXPECT_EQ(CountRows(db, "coeff"), 6);
}

// The names of person 1's eigenfaces (10.jpg ... 14.jpg) against those of persons 10 to 14.
class FileNameCollisionTest : public testing::TestWithParam<int> {};

// Person 1's eigenface 0 is 10.jpg, which looks like a name of person 10. That person's files are
// 100.jpg to 104.jpg and names starting with 10img or 10avg, so the sets must not meet.
TEST_P(FileNameCollisionTest, EigenfacesOfPersonOneNeverShareANameWithAnotherPerson) {
    std::set<std::string> shared;
    const std::set<std::string> first = PersonFileNames(1), other = PersonFileNames(GetParam());
    std::set_intersection(first.begin(), first.end(), other.begin(), other.end(),
                          std::inserter(shared, shared.begin()));
    // The streamed part is evaluated only when the check fails, so begin() is not dereferenced on
    // an empty set.
    EXPECT_TRUE(shared.empty()) << *shared.begin();
}

// The end of Range is exclusive: 10, 15 gives persons 10 to 14.
INSTANTIATE_TEST_SUITE_P(PersonsTenToFourteen, FileNameCollisionTest, testing::Range(10, 15),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Person" + std::to_string(info.param);
                         });

// A save that fails for a reason of the file system: nothing of the person stays, the outcome
// says why, and once the cause is gone the same trainer saves the person under id 1.
struct FailedSaveCase {
    const char* name;
    // breakIt runs after training and before the first save, mendIt between the failed save and
    // the second one. mendIt must undo all that would block a save or leave an extra name in
    // images/.
    std::function<void(const fs::path&images, const PhotoSet&set)> breakIt, mendIt;
    std::string message;  // the start of the problem the save returns
};

// Names the case in test listings.
void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class FailedSaveTest : public SaveTrainingTest,
                       public testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSaveTest, LeavesNoTraceAndReportsNoSuccess) {
    const FailedSaveCase& c = GetParam();
    ASSERT_TRUE(fs::create_directory(m_work.Path() / "photos"));
    PhotoSet set = s_grace;  // copied, so that a case may remove picture 1
    set.training[0] = (m_work.Path() / "photos" / "grace1.jpg").string();
    fs::copy_file(s_grace.training[0], set.training[0]);
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, set);
    ASSERT_TRUE(trainer);
    // Comes after training, so the failure can arise only in the save, not while the photos are
    // loaded.
    c.breakIt(Images(), set);

    const SaveOutcome failed = trainer->SaveTraining("Grace", "a", "o", "i");
    EXPECT_EQ(failed.id, 0);
    // Searching backwards from position 0 can match only at position 0, so this tests that the
    // problem starts with the message. The rest, such as a path, is left open.
    EXPECT_EQ(failed.problem.rfind(c.message, 0), 0u) << failed.problem;
    // The second save therefore starts from a closed connection.
    trainer->m_db.Close();
    {
        DbConnection db;
        db.Open(trainer->m_dbPath.c_str());
        EXPECT_EQ(CountRows(db, "facedata"), 0);
        EXPECT_EQ(CountRows(db, "coeff"), 0);
    }
    // In the case ImagesIsAFile there is no folder to list, and FileNames would throw.
    if (fs::is_directory(Images())) {
        // A person's name may remain if it is not a regular file: the folder 1img0.jpg planted by
        // the second case is still there at this point.
        for (const std::string& name : FileNames(Images()))
            EXPECT_FALSE(PersonFileNames(1).contains(name) && fs::is_regular_file(Images() / name))
                << name << " was left behind";
    }

    c.mendIt(Images(), set);
    const SaveOutcome saved = trainer->SaveTraining("Grace", "a", "o", "i");
    EXPECT_EQ(saved.id, 1);
    EXPECT_EQ(saved.problem, "");
    // Exact equality also shows that the failed attempt left no temporary file behind.
    EXPECT_EQ(FileNames(Images()), GalleryOfPersonOne());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSaveTest,
    testing::Values(
        FailedSaveCase{"ImagesIsAFile",
                       [](const fs::path& images, const PhotoSet&) {
                           // The temporary stream closes at the end of the statement, so the file
                           // is complete before the save begins.
                           std::ofstream(images) << "not a folder";
                       },
                       [](const fs::path& images, const PhotoSet&) { fs::remove(images); },
                       "Could not create the images folder "},
        // Without face.db, a name of person 1 taken (by a folder here) may be the rest of a
        // gallery: nothing is created.
        FailedSaveCase{
            "FirstColourFaceTakenWithoutDatabase",
            [](const fs::path& images, const PhotoSet&) {
                // Creates images/ as well. The mending step removes only the inner folder, so the
                // second save finds images/ present and empty.
                fs::create_directories(images / "1img0.jpg");
            },
            [](const fs::path& images, const PhotoSet&) { fs::remove(images / "1img0.jpg"); },
            "face.db is missing, but images/ holds the files of 1 person: "}),
    [](const testing::TestParamInfo<FailedSaveCase>& info) {
        return std::string(info.param.name);
    });

// Load and Save may be minutes apart in the Training Zone: the person's photograph is picture 1
// as it was loaded, whatever became of its file in between.
struct ChangedPictureCase {
    const char* name;
    std::function<void(const fs::path& picture)> change;
};

// Names the case in test listings.
void PrintTo(const ChangedPictureCase& c, std::ostream* os) { *os << c.name; }

class ChangedPictureTest : public SaveTrainingTest,
                           public testing::WithParamInterface<ChangedPictureCase> {};

TEST_P(ChangedPictureTest, StoresPictureOneAsLoaded) {
    ASSERT_TRUE(fs::create_directory(m_work.Path() / "photos"));
    PhotoSet set = s_grace;
    set.training[0] = (m_work.Path() / "photos" / "grace1.jpg").string();
    fs::copy_file(s_grace.training[0], set.training[0]);
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, set);
    ASSERT_TRUE(trainer);
    // The picture is already loaded by now; only the copy in photos/ changes, not the shared
    // original.
    GetParam().change(set.training[0]);

    const SaveOutcome saved = trainer->SaveTraining("Grace", "a", "o", "i");
    ASSERT_EQ(saved.id, 1) << saved.problem;
    std::vector<unsigned char> loaded;
    // The expected bytes come from decoding the untouched original and encoding it again with the
    // default settings, so the stored photograph is a new JPEG of the loaded pixels, not a copy of
    // the file.
    ASSERT_TRUE(cv::imencode(".jpg", cv::imread(s_grace.training[0]), loaded));
    EXPECT_EQ(FileBytes(Images() / "1img.jpg"), loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedPictureTest,
    testing::Values(ChangedPictureCase{"ReplacedByAnotherPicture",
                                       [](const fs::path& picture) {
                                           // Without overwrite_existing the copy would fail,
                                           // because the picture is still there.
                                           fs::copy_file(TestData("fruits.jpg"), picture,
                                                         fs::copy_options::overwrite_existing);
                                       }},
                    ChangedPictureCase{"Removed",
                                       [](const fs::path& picture) { fs::remove(picture); }},
                    ChangedPictureCase{"CutShort",
                                       [](const fs::path& picture) {
                                           fs::resize_file(picture, fs::file_size(picture) / 2);
                                       }}),
    [](const testing::TestParamInfo<ChangedPictureCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(SaveTrainingTest, DatabaseErrorBetweenTheInsertsRollsThePersonBack) {
    // The coeff inserts fail once the person row is already inserted (a trigger, which
    // OpenFolder would refuse, so the store is used without it).
    DbConnection db;
    db.Open((m_work.Path() / "face.db").c_str());
    PersonStore store(db, Images().string() + "/");
    // Has to come before the trigger, which can only be created on an existing coeff table.
    store.CreateMissingTables();
    // In SQLite, raise(abort) undoes only the failing insert and leaves the transaction open. The
    // facedata row inserted before it goes away only if the store rolls back.
    db.RunStatement(
        "create trigger refuse after insert on coeff begin select raise(abort,'refused'); end;");
    // Three arbitrary bytes serve for each image, since this test is about the rows and files, not
    // about pictures.
    const std::vector<std::vector<unsigned char>> files(PersonStore::kFileCount, {1, 2, 3});
    std::string problem;
    EXPECT_THROW(store.AddPerson(1.0f, {"Grace", "a", "o", "i"}, {}, files, problem), DbException);
    // The tables are made before the person, in a transaction of their own.
    EXPECT_EQ(CountRows(db, "facedata"), 0);
    EXPECT_EQ(CountRows(db, "unfinished"), 0);
    // 10.jpg is eigenface 0 of person 1, the first file in saving order.
    EXPECT_FALSE(fs::exists(Images() / "10.jpg"));
}

// A trigger on the tables is refused before anything is written.
TEST_F(SaveTrainingTest, TriggerIsRefused) {
    {
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        // A temporary store is enough here: it is needed only to make the tables the trigger acts
        // on.
        PersonStore(db, Images().string() + "/").CreateMissingTables();
        db.RunStatement(
            "create trigger refuse after insert on coeff begin select raise(abort,'refused'); "
            "end;");
    }
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, s_grace);
    ASSERT_TRUE(trainer);
    const SaveOutcome saved = trainer->SaveTraining("Grace", "a", "o", "i");
    EXPECT_EQ(saved.id, 0);
    EXPECT_EQ(saved.problem, "face.db cannot be used: the trigger refuse acts on its table coeff");
    EXPECT_EQ(CountRows(trainer->m_db, "facedata"), 0);
    // Even the empty images folder must not appear, so the refusal has to come before it is
    // created.
    EXPECT_FALSE(fs::exists(Images()));
}

// Recognition would skip such a person for ever; six times the same photo is the plainest case.
TEST_F(SaveTrainingTest, FacesTooMuchAlikeAreRefusedAndNothingIsStored) {
    PhotoSet same;
    same.training.fill(s_grace.training[0]);
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, same);
    ASSERT_TRUE(trainer);
    const SaveOutcome saved = trainer->SaveTraining("Grace", "a", "o", "i");
    EXPECT_EQ(saved.id, 0);
    EXPECT_EQ(saved.problem,
              "The six faces are too much alike to tell this person from others: nothing was "
              "saved. Load six different photos of the person.");
    // The cascade was put there by the fixture; neither face.db nor images/ may have joined it.
    EXPECT_EQ(FileNames(m_work.Path()), std::set<std::string>{kCascadeFileName});
}

// One photo saved six times, each a little differently: recognition would not find the person
// in that very photo, and would find them in others' photos.
struct NearCopiesCase {
    const char* name;
    const char* photo;
    // Entry k of both arrays describes copy k + 1.
    std::array<int, 6> quality;        // JPEG quality of each copy
    std::array<double, 6> brightness;  // factor on each copy's pixels
};

// Names the case in test listings.
void PrintTo(const NearCopiesCase& c, std::ostream* os) { *os << c.name; }

class NearCopiesTest : public SaveTrainingTest,
                       public testing::WithParamInterface<NearCopiesCase> {};

TEST_P(NearCopiesTest, AreRefusedAndNothingIsStored) {
    const NearCopiesCase& c = GetParam();
    const cv::Mat photo = cv::imread(TestData(c.photo));
    PhotoSet copies;
    for (int k = 0; k < 6; ++k) {
        cv::Mat changed;
        // Scales every channel and caps it at 255: with factor 1.05 a value of 100 becomes 105,
        // and 250 becomes 255.
        photo.convertTo(changed, CV_8UC3, c.brightness[k]);
        std::vector<unsigned char> file;
        ASSERT_TRUE(cv::imencode(".jpg", changed, file, {cv::IMWRITE_JPEG_QUALITY, c.quality[k]}));
        copies.training[k] = (m_work.Path() / ("copy" + std::to_string(k + 1) + ".jpg")).string();
        // Closed at the end of the statement, so each copy is fully written before training reads
        // it.
        std::ofstream(copies.training[k], std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), file.size());
    }
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, copies);
    ASSERT_TRUE(trainer);
    const SaveOutcome saved = trainer->SaveTraining("Grace", "a", "o", "i");
    EXPECT_EQ(saved.id, 0);
    EXPECT_EQ(saved.problem,
              "The six faces are near-copies of one photo, too much alike to tell this person "
              "from others: nothing was saved. Load six different photos of the person.");
    // Checked by name, not by listing the folder as above, because the six copies lie in it too.
    EXPECT_FALSE(fs::exists(m_work.Path() / "face.db"));
    EXPECT_FALSE(fs::exists(Images()));
}

INSTANTIATE_TEST_SUITE_P(Cases, NearCopiesTest,
                         testing::Values(NearCopiesCase{"QualitiesOnly",
                                                        "grace_hopper.jpg",
                                                        {95, 94, 93, 92, 91, 90},
                                                        {1, 1, 1, 1, 1, 1}},
                                         NearCopiesCase{"BrightnessWithinFivePercent",
                                                        "grace_hopper.jpg",
                                                        {95, 95, 95, 95, 95, 95},
                                                        {1, 1.01, 0.98, 1.03, 0.96, 1.05}},
                                         NearCopiesCase{"QualitiesAndBrightness",
                                                        "grace_hopper.jpg",
                                                        {99, 98, 97, 96, 95, 94},
                                                        {1, 1.01, 0.98, 1.03, 0.96, 1.05}},
                                         NearCopiesCase{"AnotherPhoto",
                                                        "astronaut.png",
                                                        {95, 94, 93, 92, 91, 90},
                                                        {1, 1.01, 0.98, 1.03, 0.96, 1.05}}),
                         [](const testing::TestParamInfo<NearCopiesCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SaveTrainingTest, BusyDatabaseFailsWithoutATrace) {
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, s_grace);
    ASSERT_TRUE(trainer);
    DbConnection other;
    other.Open(trainer->m_dbPath.c_str());
    // Takes the write lock at once, without waiting for a first write, so the save below meets a
    // database that is already locked.
    other.RunStatement("begin immediate;");
    // A short wait keeps the test from sitting out a longer one, as the lock is not released until
    // the save has given up.
    trainer->m_db.SetBusyWait(50);
    // A locked database is reported by exception, not in the outcome; catching it here lets the
    // code be checked too.
    try {
        trainer->SaveTraining("Grace", "a", "o", "i");
        ADD_FAILURE() << "saved into a locked database";
    } catch (const DbException& error) {
        // SQLite's result code 5 is SQLITE_BUSY; another error, such as a missing table, must not
        // pass for it.
        EXPECT_EQ(error.Code(), 5) << error.what();
    }
    other.RunStatement("rollback;");
    EXPECT_EQ(CountRows(other, "facedata"), 0);
    // Either state is accepted: the folder may have been created before the lock was met, but no
    // file may be in it.
    EXPECT_TRUE(!fs::exists(Images()) || fs::is_empty(Images()));
}

}  // namespace
