#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/Enrolment.h"
#include "common/TempDir.h"
#include "persons/FaultyFileEnv.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Reason(int error) { return std::error_code(error, std::system_category()).message(); }

// One trainer for the suite (Grace), saved into a fresh working folder by every test.
class SaveFaultTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_photos = new TempDir;
        const PhotoSet grace = WritePhotoSet(TestData("grace_hopper.jpg"), s_photos->Path(), "g");
        s_trainer = TrainPerson(CopyCascadeInto(s_photos->Path()), grace).release();
    }
    static void TearDownTestSuite() {
        delete s_trainer;
        delete s_photos;
    }

    void SetUp() override {
        ASSERT_TRUE(s_trainer);
        s_trainer->m_dbPath = (m_work.Path() / "face.db").string();
        s_trainer->m_imagesPath = (m_work.Path() / "images").string() + "/";
    }

    int Save() { return SaveOutcomeOf().id; }
    SaveOutcome SaveOutcomeOf() { return s_trainer->SaveTraining("Grace", "a", "o", "i"); }
    std::string Images() const { return s_trainer->m_imagesPath; }

    static inline TempDir* s_photos = nullptr;
    static inline CFaceTrain* s_trainer = nullptr;
    TempDir m_work, m_outside;
};

struct FaultCase {
    const char* name;
    FaultyFileEnv::Fault fault;
    std::string file;  // the rest of person 2's file name in the message; empty: the folder
    int error;
};

// Names the case in test listings.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public SaveFaultTest, public testing::WithParamInterface<FaultCase> {};

// Person 1 is whole before; the failed save of person 2 leaves person 1 whole and nothing of
// person 2, says which file failed and why, and once the fault is gone person 2 goes in whole.
TEST_P(FaultTest, LeavesWholePersonsOnly) {
    const FaultCase& c = GetParam();
    ASSERT_EQ(Save(), 1);
    SaveOutcome saved;
    {
        FaultyFileEnv faults(c.fault);
        saved = SaveOutcomeOf();
    }
    const std::string failed = c.file.empty()
                                   ? "Could not write the images folder " + Images()
                                   : "Could not write the image file " + Images() + "2" + c.file;
    EXPECT_EQ(saved.id, 0);
    EXPECT_EQ(saved.problem, failed + ": " + Reason(c.error));
    EXPECT_EQ(EnrolledIds(m_work.Path()), std::vector<int>{1});
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");

    EXPECT_EQ(Save(), 2);
    EXPECT_EQ(EnrolledIds(m_work.Path()), (std::vector<int>{1, 2}));
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
}

using F = FaultyFileEnv;

// Files go in the order eigenfaces 0-4, colour faces 0-5, photograph, average: 13 writes and
// 13 renames, then one folder sync.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultTest,
    testing::Values(FaultCase{"FirstWriteFails", {F::kFailedWrite, 1}, "0.jpg", EIO},
                    FaultCase{"SixthWriteFails", {F::kFailedWrite, 6}, "img0.jpg", EIO},
                    FaultCase{"LastWriteFails", {F::kFailedWrite, 13}, "avg.jpg", EIO},
                    FaultCase{"ShortWriteOfThePhotograph", {F::kShortWrite, 12}, "img.jpg", EIO},
                    FaultCase{"SyncFails", {F::kFailedSync, 3}, "2.jpg", EIO},
                    FaultCase{"FirstRenameFails", {F::kFailedRename, 1}, "0.jpg", EIO},
                    FaultCase{"LastRenameFails", {F::kFailedRename, 13}, "avg.jpg", EIO},
                    FaultCase{"FolderSyncFails", {F::kFailedFolderSync, 1}, "", EIO},
                    FaultCase{"DiskIsFull", {F::kDiskFull, 1}, "0.jpg", ENOSPC},
                    FaultCase{"DiskFillsMidway", {F::kDiskFull, 8}, "img2.jpg", ENOSPC}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A link planted in images/ at a name of the id the save would take: the file it points to (or
// would create) outside stays as it was, whether the save then succeeds or fails, the link is
// left alone (it is not known to be a leftover), and the save takes the next id.
struct LinkCase {
    const char* name;
    std::string at;  // the link's name in images/
    bool dangling;   // points to a file that does not exist
    FaultyFileEnv::Fault fault;
    int id;  // what the save returns
};

// Names the case in test listings.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class PlantedLinkTest : public SaveFaultTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLinkTest, IsNeverFollowed) {
    const LinkCase& c = GetParam();
    ASSERT_EQ(Save(), 1);
    const fs::path victim = m_outside.Path() / (c.dangling ? "created.jpg" : "victim.jpg");
    if (!c.dangling) std::ofstream(victim) << "not to be overwritten";
    const fs::path link = Images() + c.at;
    fs::create_symlink(victim, link);
    {
        FaultyFileEnv faults(c.fault);
        EXPECT_EQ(Save(), c.id);
    }
    if (c.dangling) {
        EXPECT_FALSE(fs::exists(victim));
    } else {
        EXPECT_EQ(FileText(victim), "not to be overwritten");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(link);
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLinkTest,
    testing::Values(
        LinkCase{"AtAFinalName", "2img0.jpg", false, {}, 3},
        LinkCase{"DanglingAtAFinalName", "2img.jpg", true, {}, 3},
        LinkCase{"AtATemporaryName", "2img0.jpg.tmp", false, {}, 3},
        LinkCase{"DanglingAtATemporaryName", "2avg.jpg.tmp", true, {}, 3},
        LinkCase{
            "AtAFinalNameAndTheSaveFails", "20.jpg", false, {FaultyFileEnv::kFailedWrite, 13}, 0}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The operator's own choice: the whole images folder lives elsewhere.
TEST_F(SaveFaultTest, ImagesFolderMayBeALink) {
    const fs::path gallery = m_outside.Path() / "gallery";
    fs::create_directories(gallery);
    fs::create_directory_symlink(gallery, m_work.Path() / "images");
    EXPECT_EQ(Save(), 1);
    EXPECT_TRUE(fs::is_symlink(m_work.Path() / "images"));
    EXPECT_EQ(WholePersonsProblem(m_work.Path()), "");
    // The thirteen files and gallery.id.
    EXPECT_EQ(std::distance(fs::directory_iterator(gallery), fs::directory_iterator()), 14);
}

}  // namespace
