#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "db/DbException.h"
#include "face/FileLocations.h"
#include "persons/Enrolment.h"
#include "persons/PersonStore.h"
#include "persons/WholePersons.h"
#include "platform/MessageRecorder.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// What "%f" makes of a value, read back: the value rounded to six places.
double RoundedToSixPlaces(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return std::stod(text);
}

// Person 1's thirteen files and the file naming the gallery.
std::set<std::string> GalleryOfPersonOne() {
    std::set<std::string> names = PersonFileNames(1);
    names.insert("gallery.id");
    return names;
}

int CountRows(DbConnection& db, const char* table) {
    if (!db.HasTable(table)) return 0;
    return db.RunScalarQuery((std::string("select count(*) from ") + table + ";").c_str());
}

class SaveTrainingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_photos = new TempDir;
        s_grace = WritePhotoSet(TestData("grace_hopper.jpg"), s_photos->Path(), "grace");
        s_eileen = WritePhotoSet(TestData("astronaut.png"), s_photos->Path(), "eileen");
    }
    static void TearDownTestSuite() { delete s_photos; }

    fs::path Images() const { return m_work.Path() / "images"; }

    static inline TempDir* s_photos = nullptr;
    static inline PhotoSet s_grace, s_eileen;
    TempDir m_work;
    const std::string m_cascade = CopyCascadeInto(m_work.Path());
    MessageRecorder m_messages;
};

TEST_F(SaveTrainingTest, FirstSaveStoresOnePersonInBothTablesAndThirteenFiles) {
    ASSERT_TRUE(fs::create_directory(Images()));
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, s_grace);
    ASSERT_TRUE(trainer);
    m_messages.Clear();
    // Texts that would break SQL written into the statement, and texts longer than declared.
    const std::string name = "Grace O'Hopper \"Amazing\"; drop table coeff;--";
    const std::string address = std::string(120, 'a') + " Zoë";
    const std::string occupation = "rear admiral\tand programmer";
    const std::string otherinfo = "line 1\nline 2 '' \\ " + std::string(150, 'x');

    EXPECT_EQ(trainer->SaveTraining(name, address, occupation, otherinfo), 1);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{"Training Data has been Saved."});

    DbConnection db;
    db.Open(trainer->m_dbPath.c_str());
    DbCursor person = db.RunQuery("select * from facedata;");
    ASSERT_FALSE(person.IsAtEnd());
    EXPECT_EQ(person.IntValue(0, 0), 1);
    EXPECT_EQ(person.RealValue(1, -1), RoundedToSixPlaces(trainer->m_threshold));
    EXPECT_EQ(std::string(person.TextValue(2, "")), name);
    EXPECT_EQ(std::string(person.TextValue(3, "")), address);
    EXPECT_EQ(std::string(person.TextValue(4, "")), occupation);
    EXPECT_EQ(std::string(person.TextValue(5, "")), otherinfo);
    person.Advance();
    EXPECT_TRUE(person.IsAtEnd());

    // Rows in face order: the only link between a row and its face.
    int face = 0;
    for (DbCursor rows = db.RunQuery("select * from coeff order by rowid;"); !rows.IsAtEnd();
         rows.Advance(), ++face) {
        ASSERT_LT(face, 6);
        EXPECT_EQ(rows.IntValue(0, 0), 1);
        for (int e = 0; e < 5; ++e)
            EXPECT_EQ(rows.RealValue(e + 1, -9), RoundedToSixPlaces(trainer->m_normCoeffs[face][e]))
                << "face " << face << " eigenface " << e;
    }
    EXPECT_EQ(face, 6);

    EXPECT_EQ(FileNames(Images()), GalleryOfPersonOne());
    const cv::Mat display = cv::imread((Images() / "1img.jpg").string());
    EXPECT_EQ(display.size(), cv::imread(s_grace.training[0]).size());
    EXPECT_EQ(cv::imread((Images() / "1img3.jpg").string()).size(), cv::Size(100, 100));
}

TEST_F(SaveTrainingTest, MissingImagesFolderIsCreatedAndTheNextPersonGetsTheNextId) {
    EXPECT_EQ(EnrolPerson(m_cascade, s_grace, "Grace"), 1);
    EXPECT_EQ(EnrolPerson(m_cascade, s_eileen, "Eileen"), 2);
    std::set<std::string> expected = GalleryOfPersonOne();
    expected.merge(PersonFileNames(2));
    EXPECT_EQ(FileNames(Images()), expected);
}

TEST_F(SaveTrainingTest, DatabaseWithOnlyCoeffGetsFacedata) {
    {
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        db.RunStatement(
            "create table coeff(id int,norm1 float,norm2 float,norm3 float,norm4 float,norm5 "
            "float);");
    }
    EXPECT_EQ(EnrolPerson(m_cascade, s_grace, "Grace"), 1);
    DbConnection db;
    db.Open((m_work.Path() / "face.db").c_str());
    EXPECT_EQ(CountRows(db, "facedata"), 1);
    EXPECT_EQ(CountRows(db, "coeff"), 6);
}

// The names of person 1's eigenfaces (10.jpg ... 14.jpg) against those of persons 10 to 14.
class FileNameCollisionTest : public testing::TestWithParam<int> {};

TEST_P(FileNameCollisionTest, EigenfacesOfPersonOneNeverShareANameWithAnotherPerson) {
    std::set<std::string> shared;
    const std::set<std::string> first = PersonFileNames(1), other = PersonFileNames(GetParam());
    std::set_intersection(first.begin(), first.end(), other.begin(), other.end(),
                          std::inserter(shared, shared.begin()));
    EXPECT_TRUE(shared.empty()) << *shared.begin();
}

INSTANTIATE_TEST_SUITE_P(PersonsTenToFourteen, FileNameCollisionTest, testing::Range(10, 15),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Person" + std::to_string(info.param);
                         });

// A save that fails for a reason of the file system: nothing of the person stays, the operator
// learns why, and once the cause is gone the same trainer saves the person under id 1.
struct FailedSaveCase {
    const char* name;
    std::function<void(const fs::path&images, const PhotoSet&set)> breakIt, mendIt;
    std::string message;  // the start of the one message the operator sees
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
    c.breakIt(Images(), set);
    m_messages.Clear();

    EXPECT_EQ(trainer->SaveTraining("Grace", "a", "o", "i"), 0);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].rfind(c.message, 0), 0u) << m_messages.Messages()[0];
    trainer->m_db.Close();
    {
        DbConnection db;
        db.Open(trainer->m_dbPath.c_str());
        EXPECT_EQ(CountRows(db, "facedata"), 0);
        EXPECT_EQ(CountRows(db, "coeff"), 0);
    }
    if (fs::is_directory(Images())) {
        for (const std::string& name : FileNames(Images()))
            EXPECT_FALSE(PersonFileNames(1).contains(name) && fs::is_regular_file(Images() / name))
                << name << " was left behind";
    }

    c.mendIt(Images(), set);
    m_messages.Clear();
    EXPECT_EQ(trainer->SaveTraining("Grace", "a", "o", "i"), 1);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{"Training Data has been Saved."});
    EXPECT_EQ(FileNames(Images()), GalleryOfPersonOne());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSaveTest,
    testing::Values(
        FailedSaveCase{"ImagesIsAFile",
                       [](const fs::path& images, const PhotoSet&) {
                           std::ofstream(images) << "not a folder";
                       },
                       [](const fs::path& images, const PhotoSet&) { fs::remove(images); },
                       "Could not create the images folder "},
        // Without face.db, a name of person 1 taken (by a folder here) may be the rest of a
        // gallery: nothing is created.
        FailedSaveCase{
            "FirstColourFaceTakenWithoutDatabase",
            [](const fs::path& images, const PhotoSet&) {
                fs::create_directories(images / "1img0.jpg");
            },
            [](const fs::path& images, const PhotoSet&) { fs::remove(images / "1img0.jpg"); },
            "face.db is missing, but images/ holds the files of 1 person: "},
        FailedSaveCase{"PictureOneRemovedSinceLoading",
                       [](const fs::path&, const PhotoSet& set) { fs::remove(set.training[0]); },
                       [](const fs::path&, const PhotoSet& set) {
                           fs::copy_file(set.training[1], set.training[0]);
                       },
                       "Could not read picture 1: "}),
    [](const testing::TestParamInfo<FailedSaveCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(SaveTrainingTest, DatabaseErrorBetweenTheInsertsRollsThePersonBack) {
    // The coeff inserts fail once the person row is already inserted (a trigger, which
    // OpenFolder would refuse, so the store is used without it).
    DbConnection db;
    db.Open((m_work.Path() / "face.db").c_str());
    PersonStore store(db, Images().string() + "/");
    store.CreateMissingTables();
    db.RunStatement(
        "create trigger refuse after insert on coeff begin select raise(abort,'refused'); end;");
    const std::vector<std::vector<unsigned char>> files(PersonStore::kFileCount, {1, 2, 3});
    std::string problem;
    EXPECT_THROW(store.AddPerson(1.0f, {"Grace", "a", "o", "i"}, {}, files, problem), DbException);
    // The tables are made before the person, in a transaction of their own.
    EXPECT_EQ(CountRows(db, "facedata"), 0);
    EXPECT_EQ(CountRows(db, "unfinished"), 0);
    EXPECT_FALSE(fs::exists(Images() / "10.jpg"));
}

// A trigger on the tables is refused before anything is written.
TEST_F(SaveTrainingTest, TriggerIsRefused) {
    {
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        PersonStore(db, Images().string() + "/").CreateMissingTables();
        db.RunStatement(
            "create trigger refuse after insert on coeff begin select raise(abort,'refused'); "
            "end;");
    }
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, s_grace);
    ASSERT_TRUE(trainer);
    m_messages.Clear();
    EXPECT_EQ(trainer->SaveTraining("Grace", "a", "o", "i"), 0);
    EXPECT_EQ(m_messages.Messages(),
              std::vector<std::string>{
                  "face.db cannot be used: the trigger refuse acts on its table coeff"});
    EXPECT_EQ(CountRows(trainer->m_db, "facedata"), 0);
    EXPECT_FALSE(fs::exists(Images()));
}

// Recognition would skip such a person for ever; six times the same photo is the plainest case.
TEST_F(SaveTrainingTest, FacesTooMuchAlikeAreRefusedAndNothingIsStored) {
    PhotoSet same;
    same.training.fill(s_grace.training[0]);
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, same);
    ASSERT_TRUE(trainer);
    m_messages.Clear();
    EXPECT_EQ(trainer->SaveTraining("Grace", "a", "o", "i"), 0);
    EXPECT_EQ(m_messages.Messages(),
              std::vector<std::string>{
                  "The six faces are too much alike to tell this person from others: nothing "
                  "was saved. Load six different photos of the person."});
    EXPECT_EQ(FileNames(m_work.Path()), std::set<std::string>{kCascadeFileName});
}

TEST_F(SaveTrainingTest, BusyDatabaseFailsWithoutATrace) {
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(m_cascade, s_grace);
    ASSERT_TRUE(trainer);
    DbConnection other;
    other.Open(trainer->m_dbPath.c_str());
    other.RunStatement("begin immediate;");
    trainer->m_db.SetBusyWait(50);
    m_messages.Clear();
    try {
        trainer->SaveTraining("Grace", "a", "o", "i");
        ADD_FAILURE() << "saved into a locked database";
    } catch (const DbException& error) {
        EXPECT_EQ(error.Code(), 5) << error.Message();
    }
    EXPECT_TRUE(m_messages.Messages().empty());
    other.RunStatement("rollback;");
    EXPECT_EQ(CountRows(other, "facedata"), 0);
    EXPECT_TRUE(!fs::exists(Images()) || fs::is_empty(Images()));
}

}  // namespace
