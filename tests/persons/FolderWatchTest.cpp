// The watch names every file that changed through this folder, and says that everything must be
// checked whenever it cannot tell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/TempDir.h"
#include "persons/FolderWatch.h"

namespace {

namespace fs = std::filesystem;

// Truncates and rewrites in place, so the file keeps its inode and its hard links. The stream is a
// temporary, closed at the end of the statement, so the close event is already queued when the
// next Drain comes.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks for one name among those reported. Other names may be there as well, such as a temporary
// file used on the way.
bool Names(const FolderWatch::Changes& changes, const std::string& name) {
    return std::find(changes.names.begin(), changes.names.end(), name) != changes.names.end();
}

// Two files in a folder, watched, with the first Drain (which says everything) behind.
class FolderWatchTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Images());
        Write(Face(), "face one");
        Write(Images() / "2img0.jpg", "face two");
        Watch();
    }

    // Starts a new watch and uses up its first answer, so that later drains report only what a
    // test does itself. Where the file system cannot be watched, the skip set here during SetUp
    // keeps the test body from running.
    void Watch() {
        m_watch = std::make_unique<FolderWatch>(Images().string());
        if (m_watch->Broken()) GTEST_SKIP() << "the temporary folder's file system is not watched";
        ASSERT_TRUE(m_watch->Drain().everything) << "nothing was checked yet";
    }

    fs::path Images() const { return m_folder.Path() / "images"; }
    fs::path Face() const { return Images() / "1img3.jpg"; }

    // Declared before the watch and so destroyed after it: the watch ends while its folder still
    // exists.
    TempDir m_folder;
    std::unique_ptr<FolderWatch> m_watch;
};

// Opening and reading a file must not count as a change; otherwise each check of the pictures
// would cause the next one.
TEST_F(FolderWatchTest, NothingChangedAndReadingNamesNothing) {
    EXPECT_EQ(Read(Face()), "face one");
    const FolderWatch::Changes changes = m_watch->Drain();
    EXPECT_FALSE(changes.everything);
    EXPECT_TRUE(changes.names.empty());
}

// A change to the face, made through this folder, and the name the watch must give for it
// (unless it says everything).
struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& face)> change;
    bool everything;  // it cannot tell which file changed
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class FolderWatchChangeTest : public FolderWatchTest,
                              public testing::WithParamInterface<ChangeCase> {};

// The first Drain must report the change and the second must be empty, so a change is handed out
// once. The other file is never touched and must not be named, even when the watch answers with
// everything.
TEST_P(FolderWatchChangeTest, IsNamedAtTheNextDrainOnly) {
    GetParam().change(Face());
    const FolderWatch::Changes changes = m_watch->Drain();
    EXPECT_EQ(changes.everything, GetParam().everything);
    if (!changes.everything) {
        EXPECT_TRUE(Names(changes, Face().filename()));
    }
    EXPECT_FALSE(Names(changes, "2img0.jpg"));
    const FolderWatch::Changes after = m_watch->Drain();
    EXPECT_FALSE(after.everything);
    EXPECT_TRUE(after.names.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FolderWatchChangeTest,
    testing::Values(
        ChangeCase{"RewrittenInPlaceTimesPutBack",
                   [](const fs::path& face) {
                       // "face 0ne" has the same 8 bytes in length as "face one", and both times
                       // are put back. Size and modification time then look untouched, so only the
                       // event gives the change away.
                       struct stat before {};
                       ASSERT_EQ(stat(face.c_str(), &before), 0);
                       Write(face, "face 0ne");
                       const timespec times[2] = {before.st_atim, before.st_mtim};
                       ASSERT_EQ(utimensat(AT_FDCWD, face.c_str(), times, 0), 0);
                   },
                   false},
        ChangeCase{"AttributesChanged",
                   [](const fs::path& face) { fs::permissions(face, fs::perms::owner_read); },
                   false},
        ChangeCase{"RenamedAway",
                   [](const fs::path& face) { fs::rename(face, face.string() + ".old"); }, false},
        ChangeCase{"RenamedAwayAndBack",
                   [](const fs::path& face) {
                       // Name and content end up as they were, but the file was away in between,
                       // so it must still be named.
                       fs::rename(face, face.string() + ".old");
                       fs::rename(face.string() + ".old", face);
                   },
                   false},
        ChangeCase{"Removed", [](const fs::path& face) { fs::remove(face); }, false},
        ChangeCase{"AddedAfterRemoval",
                   [](const fs::path& face) {
                       // Removal and creation fall into the same drain, and the new file under the
                       // old name must not cancel the removal out.
                       fs::remove(face);
                       Write(face, "face anew");
                   },
                   false},
        ChangeCase{"MovedInFromAnotherFolder",
                   [](const fs::path& face) {
                       // The file is written outside the watched folder, so no write in there is
                       // seen; the move into the folder is the only sign. Both folders lie in the
                       // same temporary directory, which keeps the rename within one file system.
                       const fs::path outside = face.parent_path().parent_path() / "new.jpg";
                       Write(outside, "face anew");
                       fs::rename(outside, face);
                   },
                   false},
        ChangeCase{"ReplacedByRename",
                   [](const fs::path& face) {
                       // The usual way to replace a file in one step. The writing happens under
                       // the temporary name, so the watch has to name the face because of the
                       // rename onto it.
                       Write(face.string() + ".tmp", "face anew");
                       fs::rename(face.string() + ".tmp", face);
                   },
                   false},
        ChangeCase{"HardLinkedHereAndWrittenThroughTheLink",
                   [](const fs::path& face) {
                       // The write is made under the name link.jpg, although it changes the
                       // content of 1img3.jpg too. Naming only the link would leave the face
                       // unchecked, so the watch must ask for everything.
                       const fs::path link = face.parent_path() / "link.jpg";
                       fs::create_hard_link(face, link);
                       Write(link, "face 0ne");
                   },
                   true},
        // Then written through its name in the other folder, which this watch is not told.
        ChangeCase{"HardLinkedHereAndMovedToAnotherFolder",
                   [](const fs::path& face) {
                       // Once the second name lies outside the folder, later writes through it
                       // cannot be seen from here, so creating the link must already be enough for
                       // everything.
                       const fs::path link = face.parent_path() / "link.jpg";
                       fs::create_hard_link(face, link);
                       fs::rename(link, face.parent_path().parent_path() / "link.jpg");
                   },
                   true},
        ChangeCase{"HardLinkedHereWrittenAndUnlinked",
                   [](const fs::path& face) {
                       // By the time of the drain the link is gone and the face has a single name
                       // again. Looking at the link count then would show nothing; the watch must
                       // draw its conclusion from the events.
                       const fs::path link = face.parent_path() / "link.jpg";
                       fs::create_hard_link(face, link);
                       Write(link, "face 0ne");
                       fs::remove(link);
                   },
                   true}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Writes through a shared map give no event; the writer letting go of the file (its last map and
// descriptor) does.
TEST_F(FolderWatchTest, WriteThroughASharedMapIsNamedOnceTheWriterLetsGo) {
    const int file = open(Face().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::size_t size = fs::file_size(Face());
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    ASSERT_NE(map, MAP_FAILED);
    // The map keeps the open file alive, so closing the descriptor does not yet count as the
    // writer's last close.
    close(file);
    // Index 5 is the 'o' of "face one", which turns the text into "face 0ne". The read below sees
    // it at once, as the map is shared.
    static_cast<char*>(map)[5] = '0';
    EXPECT_EQ(Read(Face()), "face 0ne");
    EXPECT_FALSE(Names(m_watch->Drain(), Face().filename())) << "the map is still held";
    // Drops the last reference to the file opened for writing, and the kernel only now reports the
    // close that the next Drain turns into a name.
    munmap(map, size);
    EXPECT_TRUE(Names(m_watch->Drain(), Face().filename()));
}

TEST_F(FolderWatchTest, OverflowedQueueSaysEverything) {
    int limit = 0;
    // The limit is read from the running system, since it can be set differently on each machine.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    ASSERT_GT(limit, 0);
    // Alternating files: the same event twice in a row is queued once.
    const fs::path files[2] = {Images() / "2img0.jpg", Images() / "2img1.jpg"};
    // The second file must exist before the loop, or utimensat would fail on it.
    Write(files[1], "face two");
    // Runs limit + 1 times, so the events outnumber the places in the queue even without those of
    // the write above. Null times set the current time, which gives an attribute event on each
    // call.
    for (int i = 0; i <= limit; ++i)
        ASSERT_EQ(utimensat(AT_FDCWD, files[i % 2].c_str(), nullptr, 0), 0);
    // Lost in the overflow.
    Write(Face(), "face 0ne");
    EXPECT_TRUE(m_watch->Drain().everything);
    EXPECT_FALSE(m_watch->Broken()) << "what comes after the overflow is queued again";
    // The Drain above has emptied the queue, so this write must be named like any other: an
    // overflow costs one full check, not the watch.
    Write(Face(), "face one");
    const FolderWatch::Changes changes = m_watch->Drain();
    EXPECT_FALSE(changes.everything);
    EXPECT_TRUE(Names(changes, Face().filename()));
}

// The watched folder itself goes from where it was: the watch can never tell again.
struct LossCase {
    const char* name;
    std::function<void(const fs::path& images)> change;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class FolderWatchLossTest : public FolderWatchTest, public testing::WithParamInterface<LossCase> {};

// Broken is read after the drain that meets the loss. The second Drain must say everything again,
// because a broken watch does not recover, unlike one whose queue overflowed.
TEST_P(FolderWatchLossTest, BreaksTheWatch) {
    GetParam().change(Images());
    EXPECT_TRUE(m_watch->Drain().everything);
    EXPECT_TRUE(m_watch->Broken());
    EXPECT_TRUE(m_watch->Drain().everything);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, FolderWatchLossTest,
    testing::Values(LossCase{"Removed", [](const fs::path& images) { fs::remove_all(images); }},
                    LossCase{"ReplacedByACopy",
                             [](const fs::path& images) {
                                 // The path exists again and holds the same file names, but it is
                                 // another folder. The watch is tied to the one that was moved
                                 // away and would hear nothing of changes in the copy.
                                 const fs::path away = images.string() + ".old";
                                 fs::rename(images, away);
                                 fs::copy(away, images);
                             }},
                    LossCase{"MovedAwayAndBack",
                             [](const fs::path& images) {
                                 // Here the same folder returns to its old path, and the watch
                                 // must still count as broken: it was elsewhere for a time.
                                 const fs::path away = images.string() + ".old";
                                 fs::rename(images, away);
                                 fs::rename(away, images);
                             }}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(FolderWatchTest, FolderThatCannotBeWatchedOrIsNotLocalSaysEverythingAlways) {
    // One path does not exist, the other exists but is a kernel file system, where contents change
    // without file events. Both must be reported as broken from the start and on repeated drains.
    for (const std::string& path : {(m_folder.Path() / "missing").string(), std::string("/proc")}) {
        SCOPED_TRACE(path);
        FolderWatch watch(path);
        EXPECT_TRUE(watch.Broken());
        EXPECT_TRUE(watch.Drain().everything);
        EXPECT_TRUE(watch.Drain().everything);
    }
}

// What no event shows (a map still held, a link made from elsewhere) is checked after a while.
TEST_F(FolderWatchTest, SaysEverythingAgainOnceTheFullCheckIsDue) {
    // With an interval of 1 ms, the pause of 5 ms makes the full check due. The first Drain says
    // everything in any case, so only the second one proves the interval.
    FolderWatch watch(Images().string(), std::chrono::milliseconds(1));
    EXPECT_TRUE(watch.Drain().everything);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watch.Drain().everything);
    // The fixture's watch on the same folder had its first Drain in SetUp and uses the default
    // interval, which shows that the repeated answer comes from the short interval and not from a
    // change in the folder.
    EXPECT_FALSE(m_watch->Drain().everything) << "the usual interval is not yet over";
}

}  // namespace
