#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "db/DbException.h"
#include "persons/PersonStore.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

// Every name in the folder with the bytes of its file (none for a folder or a link to nothing).
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(folder)) return contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        contents[entry.path().filename()];
        if (!fs::is_regular_file(entry.path())) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().filename()] = {std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
    }
    return contents;
}

void RunSql(const fs::path& folder, const std::string& sql) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    db.RunStatement(sql.c_str());
}

int Count(const fs::path& folder, const std::string& sql) {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    return db.RunScalarQuery(sql.c_str());
}

// Grace (1) and Eileen (2) enrolled once, and another gallery with Messi alone; every test works
// on copies.
class GalleryTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() {
        EnrolForSuite({"Grace", "Eileen"});
        s_other = new SuiteGallery({"Messi"});
    }
    static void TearDownTestSuite() {
        delete s_other;
        SuiteGalleryTest::TearDownTestSuite();
    }

    void SetUp() override { CopyToWork(); }

    fs::path Db() const { return m_work.Path() / "face.db"; }

    // The arguments with "PHOTOS" standing for Eileen's six photos and "PROBE" for Grace's probe.
    static std::vector<std::string> Args(const std::vector<std::string>& given) {
        std::vector<std::string> args;
        for (const std::string& arg : given) {
            if (arg == "PHOTOS")
                args.insert(args.end(), s_eileen.training.begin(), s_eileen.training.end());
            else
                args.push_back(arg == "PROBE" ? s_grace.probe : arg);
        }
        return args;
    }

    static inline SuiteGallery* s_other = nullptr;
};

// A face.db that is not images/' own, while images/ holds Grace's and Eileen's files.
struct LostDbCase {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& other)> loseIt;
    std::string found;  // how the message begins
};

// Names the case in test listings.
void PrintTo(const LostDbCase& c, std::ostream* os) { *os << c.name; }

class LostDbTest : public GalleryTest, public testing::WithParamInterface<LostDbCase> {};

// Every command refuses, says what it found and what to do, and neither creates nor removes
// anything; once face.db is back, both persons are there, whole.
TEST_P(LostDbTest, IsRefusedAndCostsNothing) {
    const fs::path aside = m_work.Path() / "face.db.aside";
    fs::copy_file(Db(), aside);
    GetParam().loseIt(m_work.Path(), s_other->Path());
    const auto images = Contents(Images());
    const auto folder = Contents(m_work.Path());
    const bool dbThere = fs::exists(Db());
    std::string expected =
        GetParam().found +
        " the files of 2 persons: restore face.db, or move images/ aside to start a new gallery\n";
    if (const std::size_t at = expected.find("FOLDER"); at != std::string::npos)
        expected.replace(at, 6, m_work.Path().string());

    for (const auto& [args, exitCode] :
         std::vector<std::pair<std::vector<std::string>, int>>{{{"list"}, 1},
                                                               {{"list", "--json"}, 1},
                                                               {{"recognise", "PROBE"}, 2},
                                                               {{"enrol", "PHOTOS"}, 1},
                                                               {{"delete", "1"}, 1},
                                                               {{"edit", "2", "--name", "E"}, 1},
                                                               {{"list"}, 1}}) {
        const CliRun run = RunCli(m_work.Path(), Args(args));
        EXPECT_EQ(run.exitCode, exitCode) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(expected), std::string::npos) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(Contents(Images()), images) << args[0];
        EXPECT_EQ(Contents(m_work.Path()), folder) << args[0];
        EXPECT_EQ(fs::exists(Db()), dbThere) << args[0];
    }

    fs::remove(Db());
    fs::rename(aside, Db());
    EXPECT_EQ(RunCli(m_work.Path(), {"list"}).exitCode, 0);
    EXPECT_EQ(EnrolledIds(m_work.Path()), (std::vector<int>{1, 2}));
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostDbTest,
    testing::Values(
        LostDbCase{
            "Emptied",
            [](const fs::path& folder, const fs::path&) { fs::resize_file(folder / "face.db", 0); },
            "face.db is empty, but images/ holds"},
        LostDbCase{"MovedAside",
                   [](const fs::path& folder, const fs::path&) {
                       fs::rename(folder / "face.db", folder / "moved.db");
                   },
                   "face.db is missing, but images/ holds"},
        // As into a disk that is not mounted: its mount point is there, the file not.
        LostDbCase{"LinkToNothing",
                   [](const fs::path& folder, const fs::path&) {
                       fs::create_directory(folder / "disk");
                       fs::remove(folder / "face.db");
                       fs::create_symlink(folder / "disk" / "face.db", folder / "face.db");
                   },
                   "face.db is a link to FOLDER/disk/face.db, which does not exist, but images/ "
                   "holds"},
        LostDbCase{"OtherTablesOnly",
                   [](const fs::path& folder, const fs::path&) {
                       fs::remove(folder / "face.db");
                       RunSql(folder, "create table notes(text);");
                   },
                   "face.db holds no table facedata, but images/ holds"},
        LostDbCase{"AnotherGallerys",
                   [](const fs::path& folder, const fs::path& other) {
                       fs::copy_file(other / "face.db", folder / "face.db",
                                     fs::copy_options::overwrite_existing);
                   },
                   "face.db belongs to another gallery than images/, which holds"}),
    [](const testing::TestParamInfo<LostDbCase>& info) { return std::string(info.param.name); });

// Files that only look like a person's (a photo the operator copied in, the files of an id that
// face.db never recorded as unfinished) are never removed or written over, and their ids are
// passed over.
TEST_F(GalleryTest, LookAlikeFilesStayAndTheirIdsAreNotTaken) {
    RunCli(m_work.Path(), {"delete", "2"});
    const std::map<std::string, std::string> lookAlikes{
        {"2024.jpg", "holiday"}, {"7img.jpg", "cat"}, {"2img.jpg", "dog"}, {"3avg.jpg.tmp", "x"}};
    for (const auto& [name, bytes] : lookAlikes) std::ofstream(Images() / name) << bytes;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"recognise", "PROBE"}, {"enrol", "PHOTOS"}}) {
        const CliRun run = RunCli(m_work.Path(), Args(args));
        EXPECT_LT(run.exitCode, 2) << args[0] << ": " << run.err;
    }
    // 2 has a file and 3 a temporary one: the new person is 4.
    EXPECT_EQ(EnrolledIds(m_work.Path()), (std::vector<int>{1, 4}));
    EXPECT_EQ(RunCli(m_work.Path(), {"delete", "4"}).exitCode, 0);
    EXPECT_EQ(RunCli(m_work.Path(), {"list"}).exitCode, 0);

    auto expected = lookAlikes;
    for (const auto& [name, bytes] : Contents(s_gallery->Path() / "images"))
        if (PersonFileNames(1).contains(name) || name == "gallery.id") expected[name] = bytes;
    EXPECT_EQ(Contents(Images()), expected);
}

// A folder written before face.db and images/ named their gallery is used as it is by readers,
// and named at the first save, with nothing lost.
TEST_F(GalleryTest, FolderOfAnEarlierVersionIsAdopted) {
    RunSql(m_work.Path(), "drop table gallery; drop table unfinished;");
    fs::remove(Images() / "gallery.id");
    std::ofstream(Images() / "5img.jpg") << "the operator's";
    const auto before = Contents(Images());

    const CliRun list = RunCli(m_work.Path(), {"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, 2), "1\t");
    EXPECT_EQ(Contents(Images()), before);

    const CliRun enrol = RunCli(m_work.Path(), Args({"enrol", "--name", "Messi", "PHOTOS"}));
    EXPECT_EQ(enrol.exitCode, 0) << enrol.err;
    EXPECT_EQ(enrol.out, "3\n");
    EXPECT_EQ(EnrolledIds(m_work.Path()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Count(m_work.Path(), "select count(*) from gallery;"), 1);
    std::ifstream mark(Images() / "gallery.id");
    std::string id;
    mark >> id;
    DbConnection db;
    db.Open(Db().c_str());
    EXPECT_EQ(db.RunQuery("select id from gallery;").TextValue(0, ""), id);
    EXPECT_EQ(Contents(Images()).at("5img.jpg"), "the operator's");
}

// images/ without gallery.id is taken for face.db's own only while face.db has all its persons.
TEST_F(GalleryTest, ImagesWithoutItsMarkIsTakenOnlyWithAllItsPersons) {
    fs::remove(Images() / "gallery.id");
    EXPECT_EQ(RunCli(m_work.Path(), {"edit", "1", "--name", "G"}).exitCode, 0);
    EXPECT_EQ(RunCli(m_work.Path(), {"delete", "2"}).exitCode, 0);
    EXPECT_EQ(Contents(Images()).at("gallery.id"),
              Contents(s_gallery->Path() / "images").at("gallery.id"));
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");

    // Another gallery's face.db, and nothing in images/ to say so but Grace's and Eileen's files.
    TempDir second;
    fs::copy(s_gallery->Path(), second.Path(), fs::copy_options::recursive);
    fs::remove(second.Path() / "images" / "gallery.id");
    fs::copy_file(s_other->Path() / "face.db", second.Path() / "face.db",
                  fs::copy_options::overwrite_existing);
    const auto images = Contents(second.Path() / "images");
    const CliRun run = RunCli(second.Path(), Args({"enrol", "PHOTOS"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("images/ holds the files of 1 person that face.db does not have, and "
                           "no gallery.id to tell whose they are: restore the face.db of images/, "
                           "or move images/ aside to start a new gallery\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Contents(second.Path() / "images"), images);
}

// Without face.db and without persons' files, reading creates nothing: there is nobody.
TEST_F(GalleryTest, ReadingWithoutDatabaseCreatesNothing) {
    TempDir empty;
    CopyCascadeInto(empty.Path());
    fs::create_directory(empty.Path() / "images");
    std::ofstream(empty.Path() / "images" / "notes.txt") << "x";
    const auto before = Contents(empty.Path());
    EXPECT_EQ(RunCli(empty.Path(), {"list"}).exitCode, 0);
    EXPECT_EQ(RunCli(empty.Path(), Args({"recognise", "PROBE"})).exitCode, 2);
    EXPECT_EQ(Contents(empty.Path()), before);
    EXPECT_EQ(Contents(empty.Path() / "images"),
              (std::map<std::string, std::string>{{"notes.txt", "x"}}));
}

// A trigger that takes each new row away: the save is refused before anything is written.
TEST_F(GalleryTest, TriggerIsRefusedByEveryCommand) {
    RunSql(m_work.Path(),
           "create trigger lose after insert on facedata begin delete from facedata where "
           "id = new.id; end;");
    const auto images = Contents(Images());
    for (const auto& [args, exitCode] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"enrol", "PHOTOS"}, 1}, {{"list"}, 1}, {{"recognise", "PROBE"}, 2}}) {
        const CliRun run = RunCli(m_work.Path(), Args(args));
        EXPECT_EQ(run.exitCode, exitCode) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("face.db cannot be used: the trigger lose acts on its table "
                               "facedata\n"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(Count(m_work.Path(), "select count(*) from coeff;"), 12);
    EXPECT_EQ(EnrolledIds(m_work.Path()), (std::vector<int>{1, 2}));
    EXPECT_EQ(Contents(Images()), images);
}

// Even when the store is used without OpenFolder, a save whose rows face.db does not keep is no
// success, and leaves nothing.
TEST_F(GalleryTest, RowsThatAreNotKeptAreNoSuccess) {
    RunSql(m_work.Path(),
           "create trigger lose after insert on facedata begin delete from facedata where "
           "id = new.id; end;");
    const auto images = Contents(Images());
    DbConnection db;
    db.Open(Db().c_str());
    PersonStore store(db, Images().string() + "/");
    std::vector<std::vector<unsigned char>> files(PersonStore::kFileCount,
                                                  std::vector<unsigned char>{1, 2, 3});
    std::string problem;
    EXPECT_EQ(store.AddPerson(1.0f, {"Lost", "", "", ""}, {}, files, problem), 0);
    EXPECT_EQ(problem,
              "face.db did not keep the rows of the new person as they were written: nothing was "
              "saved");
    EXPECT_EQ(db.RunScalarQuery("select count(*) from coeff;"), 12);
    EXPECT_EQ(db.RunScalarQuery("select count(*) from unfinished;"), 0);
    EXPECT_EQ(Contents(Images()), images);
}

// A database failure in the middle of a delete (here a trigger, which OpenFolder would refuse)
// leaves the person whole.
TEST_F(GalleryTest, DeleteFailingHalfwayKeepsThePerson) {
    RunSql(m_work.Path(),
           "create trigger refuse before delete on facedata begin select raise(abort, "
           "'refused'); end;");
    DbConnection db;
    db.Open(Db().c_str());
    PersonStore store(db, Images().string() + "/");
    EXPECT_THROW(store.DeletePerson(1), DbException);
    EXPECT_EQ(db.RunScalarQuery("select count(*) from coeff where id = 1;"), 6);
    EXPECT_EQ(db.RunScalarQuery("select count(*) from unfinished;"), 0);
    db.Close();
    EXPECT_EQ(EnrolledIds(m_work.Path()), (std::vector<int>{1, 2}));
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
}

// How a cache temporary was left.
struct CacheTemporaryCase {
    const char* name;
    std::string fileName;  // "PID" stands for the process id given
    bool livingWriter;     // the test's own process, else one that has ended
    int ageMinutes;
    bool removed;
};

// Names the case in test listings.
void PrintTo(const CacheTemporaryCase& c, std::ostream* os) { *os << c.name; }

class CacheTemporaryTest : public GalleryTest,
                           public testing::WithParamInterface<CacheTemporaryCase> {};

pid_t EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_P(CacheTemporaryTest, GoesWithTheNextCommandOnlyWhenNoWriterIsLeft) {
    const CacheTemporaryCase& c = GetParam();
    std::string name = c.fileName;
    if (const std::size_t at = name.find("PID"); at != std::string::npos)
        name.replace(at, 3, std::to_string(c.livingWriter ? getpid() : EndedProcess()));
    const fs::path temporary = m_work.Path() / name;
    std::ofstream(temporary) << "part of a cache file";
    fs::last_write_time(temporary,
                        fs::file_time_type::clock::now() - std::chrono::minutes(c.ageMinutes));

    EXPECT_EQ(RunCli(m_work.Path(), {"list"}).exitCode, 0);
    EXPECT_EQ(fs::exists(temporary), !c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheTemporaryTest,
    testing::Values(
        CacheTemporaryCase{"WriterEnded", "recognition.cache.tmp-PID-12345", false, 0, true},
        CacheTemporaryCase{"WriterAlive", "recognition.cache.tmp-PID-12345", true, 0, false},
        CacheTemporaryCase{"AbandonedLongAgo", "recognition.cache.tmp-PID-7", true, 11, true},
        CacheTemporaryCase{"NotOurName", "recognition.cache.tmp-PID-1.bak", false, 60, false},
        CacheTemporaryCase{"NoRandomPart", "recognition.cache.tmp-PID", false, 60, false}),
    [](const testing::TestParamInfo<CacheTemporaryCase>& info) {
        return std::string(info.param.name);
    });

// A FIFO where the cache file should be is no cache file: recognition neither waits on it nor
// takes it for one.
TEST_F(GalleryTest, CacheFileThatIsAFifoDoesNotHoldRecognition) {
    ASSERT_EQ(mkfifo((m_work.Path() / "recognition.cache").c_str(), 0644), 0);
    const CliRun run = RunCli(m_work.Path(), Args({"recognise", "PROBE"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Name: Grace"), std::string::npos) << run.out;
}

// A stored face that is a FIFO or a device is no face: the person is skipped, nothing waits.
TEST_F(GalleryTest, StoredFaceThatIsNoFileIsSkippedWithoutWaiting) {
    fs::remove(Images() / "2img0.jpg");
    ASSERT_EQ(mkfifo((Images() / "2img0.jpg").c_str(), 0644), 0);
    fs::remove(Images() / "2img1.jpg");
    fs::create_symlink("/dev/zero", Images() / "2img1.jpg");
    const CliRun run = RunCli(m_work.Path(), Args({"recognise", "PROBE"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("person 2 skipped"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Name: Grace"), std::string::npos) << run.out;
}

}  // namespace
