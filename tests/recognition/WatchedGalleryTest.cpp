// A warm run stamps only the face files the images folder's watch names, and still notices every
// change, including those the watch cannot name itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/CancellingProgress.h"
#include "common/EnrolledGallery.h"
#include "common/TempDir.h"
#include "persons/FolderWatch.h"
#include "persons/PersonStore.h"
#include "persons/StampFolder.h"
#include "platform/Progress.h"
#include "recognition/Gallery.h"
#include "recognition/LbpGallery.h"
#include "recognition/RecognizeEngine.h"
#include "recognition/ReferenceMatch.h"

namespace {

namespace fs = std::filesystem;

// Other bytes of the same length (the JPEG's last byte before its end marker), written in place
// through the name given, with the modification time put back.
void RewriteInPlace(const fs::path& file) {
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekg(-3, std::ios::end);
    const char byte = static_cast<char>(io.get() ^ 0x5a);
    io.seekp(-3, std::ios::end);
    io.put(byte);
    io.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Counts the stamps taken while it lives.
class StampCount {
public:
    StampCount() { StampFolder::CountStampsInto(&m_count); }
    ~StampCount() { StampFolder::CountStampsInto(nullptr); }
    std::int64_t Taken() const { return m_count; }

private:
    std::atomic<std::int64_t> m_count{0};
};

class WatchedGalleryTest : public testing::Test {
protected:
    void SetUp() override {
        Forget();
        m_engine.SetupPaths(EnrolledGallery::Get().CopyTo(m_folder.Path()));
        ASSERT_EQ(m_engine.OpenProblem(), "");
        m_face = EnrolledGallery::Get().ProbeFace(1);
        fs::create_directory(Elsewhere());
        LetFilesAge();
    }
    void TearDown() override { Forget(); }
    static void Forget() {
        ForgetSharedLbpGallery();
        ForgetSharedGallery();
    }

    PersonStore Store() { return PersonStore(m_engine.m_db, m_engine.m_imagesPath); }
    fs::path Face() { return Store().ColourFacePath(2, 3); }
    fs::path Images() const { return m_folder.Path() / "images"; }
    fs::path Elsewhere() const { return m_folder.Path() / "elsewhere"; }

    // Matches and checks every score against reading every person's files afresh.
    MatchResult Match() {
        const MatchResult fast = m_engine.FindBestMatch(m_face);
        PersonStore store = Store();
        const MatchResult reference = m_engine.m_method == MatchMethod::Lbp
                                          ? FindBestMatchLbpReference(store, m_face)
                                          : FindBestMatchReference(store, m_face);
        EXPECT_EQ(fast.persons.size(), reference.persons.size());
        for (size_t i = 0; i < fast.persons.size() && i < reference.persons.size(); ++i) {
            EXPECT_EQ(fast.persons[i].skipped, reference.persons[i].skipped);
            EXPECT_NEAR(fast.persons[i].score, reference.persons[i].score, 1e-4)
                << "person " << fast.persons[i].id;
        }
        return fast;
    }

    TempDir m_folder;
    CRecognizeEngine m_engine;
    cv::Mat m_face;
};

class WatchedMethodTest : public WatchedGalleryTest,
                          public testing::WithParamInterface<MatchMethod> {};

TEST_P(WatchedMethodTest, WarmRunStampsNoFaceFileUnlessOneChanged) {
    if (FolderWatch(Images().string()).Broken())
        GTEST_SKIP() << "the temporary folder's file system is not watched: every run stamps all";
    m_engine.m_method = GetParam();
    {
        const StampCount first;
        EXPECT_EQ(Match().rebuilt, 3);
        EXPECT_GE(first.Taken(), 3 * kFacesPerPerson);
    }
    {
        const StampCount warm;
        EXPECT_EQ(m_engine.FindBestMatch(m_face).rebuilt, 0);
        EXPECT_EQ(warm.Taken(), 0);
    }
    RewriteInPlace(Face());
    {
        const StampCount changed;
        EXPECT_EQ(Match().rebuilt, 1);
        EXPECT_GT(changed.Taken(), 0);
        EXPECT_LE(changed.Taken(), 2 * kFacesPerPerson) << "person 2's files only";
    }
    LetFilesAge();
    Match();
    {
        const StampCount warm;
        EXPECT_EQ(m_engine.FindBestMatch(m_face).rebuilt, 0);
        EXPECT_EQ(warm.Taken(), 0);
    }
    // A fresh process stamps every entry it takes from the cache file, once.
    Forget();
    EXPECT_EQ(Match().rebuilt, 0);
    const StampCount warm;
    EXPECT_EQ(m_engine.FindBestMatch(m_face).rebuilt, 0);
    EXPECT_EQ(warm.Taken(), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, WatchedMethodTest,
                         testing::Values(MatchMethod::Eigen, MatchMethod::Lbp),
                         [](const testing::TestParamInfo<MatchMethod>& info) {
                             return info.param == MatchMethod::Lbp ? "Lbp" : "Eigen";
                         });

// A change to person 2's face 3 that the watch does not name by that name, made after two runs
// (the second one warm); setUp comes before the first run.
struct UnnamedChange {
    const char* name;
    std::function<void(const fs::path& face, const fs::path& elsewhere)> setUp;
    std::function<void(const fs::path& face, const fs::path& elsewhere)> change;
    int rebuilt;
};

void PrintTo(const UnnamedChange& c, std::ostream* os) { *os << c.name; }

class UnnamedChangeTest : public WatchedGalleryTest,
                          public testing::WithParamInterface<UnnamedChange> {};

TEST_P(UnnamedChangeTest, IsNoticedOnTheNextWarmRun) {
    const fs::path face = Face();
    if (GetParam().setUp) {
        GetParam().setUp(face, Elsewhere());
        LetFilesAge();
    }
    EXPECT_EQ(Match().rebuilt, 3);
    EXPECT_EQ(Match().rebuilt, 0);
    GetParam().change(face, Elsewhere());
    EXPECT_EQ(Match().rebuilt, GetParam().rebuilt);
}

void Nothing(const fs::path&, const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Changes, UnnamedChangeTest,
    testing::Values(UnnamedChange{"HardLinkedFromAnotherFolderRewrittenThere",
                                  [](const fs::path& face, const fs::path& elsewhere) {
                                      fs::create_hard_link(face, elsewhere / "face.jpg");
                                  },
                                  [](const fs::path&, const fs::path& elsewhere) {
                                      RewriteInPlace(elsewhere / "face.jpg");
                                  },
                                  1},
                    UnnamedChange{"HardLinkedHereLaterAndRewrittenThroughTheLink", Nothing,
                                  [](const fs::path& face, const fs::path&) {
                                      const fs::path link = face.parent_path() / "copy.jpg";
                                      fs::create_hard_link(face, link);
                                      RewriteInPlace(link);
                                  },
                                  1},
                    UnnamedChange{"SymbolicLinkToAFaceElsewhereRewrittenThere",
                                  [](const fs::path& face, const fs::path& elsewhere) {
                                      fs::rename(face, elsewhere / "face.jpg");
                                      fs::create_symlink(elsewhere / "face.jpg", face);
                                  },
                                  [](const fs::path&, const fs::path& elsewhere) {
                                      RewriteInPlace(elsewhere / "face.jpg");
                                  },
                                  1},
                    // The face's events come after the queue is full and are lost.
                    UnnamedChange{
                        "RewrittenInPlaceAfterTheEventQueueOverflowed", Nothing,
                        [](const fs::path& face, const fs::path&) {
                            int limit = 0;
                            std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
                            ASSERT_GT(limit, 0);
                            // Alternating files: the same event twice in a row is queued once.
                            const fs::path others[2] = {face.parent_path() / "notes0.txt",
                                                        face.parent_path() / "notes1.txt"};
                            for (const fs::path& other : others) std::ofstream(other) << "notes";
                            for (int i = 0; i <= limit; ++i)
                                ASSERT_EQ(utimensat(AT_FDCWD, others[i % 2].c_str(), nullptr, 0),
                                          0);
                            RewriteInPlace(face);
                        },
                        1},
                    UnnamedChange{"ImagesFolderMovedAwayRewrittenAndMovedBack", Nothing,
                                  [](const fs::path& face, const fs::path& elsewhere) {
                                      const fs::path images = face.parent_path();
                                      fs::rename(images, elsewhere / "images");
                                      RewriteInPlace(elsewhere / "images" / face.filename());
                                      fs::rename(elsewhere / "images", images);
                                  },
                                  1},
                    // Another folder, so another store: nothing kept is used.
                    UnnamedChange{"ImagesFolderReplacedByACopyWithTheFaceRewritten", Nothing,
                                  [](const fs::path& face, const fs::path& elsewhere) {
                                      const fs::path images = face.parent_path();
                                      fs::rename(images, elsewhere / "images");
                                      fs::copy(elsewhere / "images", images);
                                      RewriteInPlace(face);
                                  },
                                  3}),
    [](const testing::TestParamInfo<UnnamedChange>& info) { return std::string(info.param.name); });

// The cancelled run drained the change but did not reach its person, on one core.
TEST_F(WatchedGalleryTest, ChangeDrainedByACancelledRunIsNoticedByTheNext) {
    Match();
    EXPECT_EQ(Match().rebuilt, 0);
    RewriteInPlace(Face());
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof(cores), &cores), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &cores)) {
            CPU_SET(core, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    SetProgressHandler(CancellingProgress());
    const MatchResult cancelled = m_engine.FindBestMatch(m_face);
    SetProgressHandler(nullptr);
    ASSERT_EQ(sched_setaffinity(0, sizeof(cores), &cores), 0);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(Match().rebuilt, 1);
}

// Entries taken in while the watch runs (from the cache file, when every kept one had gone) were
// checked by no one since it was set up.
// Entries taken from the cache file keep their faces in its mapping: another program cutting the
// file short must make them be built again, not read (which would kill the process).
TEST_F(WatchedGalleryTest, CacheFileCutShortUnderTheKeptEntriesIsNotRead) {
    EXPECT_EQ(Match().rebuilt, 3);
    Forget();
    EXPECT_EQ(Match().rebuilt, 0);  // from the cache file
    const fs::path cache = m_folder.Path() / "recognition.cache";
    ASSERT_TRUE(fs::exists(cache));
    fs::resize_file(cache, fs::file_size(cache) / 2);
    EXPECT_EQ(Match().rebuilt, 3);
    EXPECT_EQ(Match().rebuilt, 0);
}

TEST_F(WatchedGalleryTest, EntriesAdoptedWhileWatchingAreStamped) {
    PersonStore store = Store();
    const std::vector<int> ids = store.PersonIds();
    const StoreIdentity identity = IdentifyStore(m_engine.m_dbPath, m_engine.m_imagesPath);
    const auto nobody = [](std::size_t, const GalleryEntry&) {};
    Gallery earlier(identity);
    ASSERT_EQ(earlier.Refresh(store, ids, nobody, nullptr).rebuilt, 3);
    std::vector<GalleryEntry> kept;
    for (const auto& entry : earlier.Entries()) kept.push_back(*entry);

    RewriteInPlace(Face());
    Gallery watching(identity);
    watching.Refresh(store, {}, nobody, nullptr);
    watching.Adopt(kept);
    EXPECT_EQ(watching.Refresh(store, ids, nobody, nullptr).rebuilt, 1);
}

}  // namespace
