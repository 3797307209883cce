// What recognition keeps is never used once a person's stored faces have changed, however the
// change was made, and a damaged or foreign cache file is ignored and replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/EnrolledGallery.h"
#include "common/MessageRecorder.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "persons/StampFolder.h"
#include "recognition/CacheFile.h"
#include "recognition/Gallery.h"
#include "recognition/RecognizeEngine.h"
#include "recognition/ReferenceMatch.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

timespec ModificationTime(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0);
    return status.st_mtim;
}

void SetModificationTime(const fs::path& file, const timespec& modified) {
    const timespec times[2] = {modified, modified};
    EXPECT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class RecognitionCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ForgetSharedGallery();
        m_cascade = EnrolledGallery::Get().CopyTo(m_folder.Path());
        m_engine.SetupPaths(m_cascade);
        ASSERT_EQ(m_engine.OpenProblem(), "");
        m_face = EnrolledGallery::Get().ProbeFace(1);
        LetFilesAge();
    }
    void TearDown() override { ForgetSharedGallery(); }

    PersonStore Store() { return PersonStore(m_engine.m_db, m_engine.m_imagesPath); }
    fs::path CacheFile() const { return m_folder.Path() / kCacheFileName; }

    // Matches with the fast path and checks every score against the rebuild's.
    MatchResult Match() {
        const MatchResult fast = m_engine.FindBestMatch(m_face);
        PersonStore store = Store();
        const MatchResult reference = FindBestMatchReference(store, m_face);
        EXPECT_EQ(fast.persons.size(), reference.persons.size());
        for (size_t i = 0; i < fast.persons.size() && i < reference.persons.size(); ++i) {
            EXPECT_EQ(fast.persons[i].id, reference.persons[i].id);
            EXPECT_EQ(fast.persons[i].skipped, reference.persons[i].skipped);
            EXPECT_NEAR(fast.persons[i].score, reference.persons[i].score, 1e-4)
                << "person " << fast.persons[i].id;
        }
        EXPECT_EQ(fast.bestId, reference.bestId);
        return fast;
    }

    TempDir m_folder;
    MessageRecorder m_messages;
    std::string m_cascade;
    CRecognizeEngine m_engine;
    cv::Mat m_face;
};

TEST_F(RecognitionCacheTest, UnchangedPersonsAreTakenFromMemoryThenFromTheFile) {
    EXPECT_EQ(Match().rebuilt, 3);
    EXPECT_TRUE(fs::exists(CacheFile()));
    EXPECT_EQ(Match().rebuilt, 0);
    ForgetSharedGallery();
    EXPECT_EQ(Match().rebuilt, 0) << "a new process reads the cache file";
}

// A change of person 2's face 3 that the stamps must notice, with everything else the same.
struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& face, const fs::path& other)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class StoredFaceChangeTest : public RecognitionCacheTest,
                             public testing::WithParamInterface<ChangeCase> {};

TEST_P(StoredFaceChangeTest, IsNoticedInMemoryAndFromTheFile) {
    Match();
    const fs::path face = Store().ColourFacePath(2, 3);
    const fs::path other = Store().ColourFacePath(3, 3);
    for (const bool freshProcess : {false, true}) {
        SCOPED_TRACE(freshProcess ? "fresh process" : "same process");
        Match();
        GetParam().change(face, other);
        if (freshProcess) ForgetSharedGallery();
        EXPECT_EQ(Match().rebuilt, 1);
        LetFilesAge();
    }
}

// Other bytes of the same length: the JPEG's last byte before its end marker, which changes the
// picture a little, keeps it readable and keeps its size.
void ChangeOneByte(const fs::path& face) {
    std::vector<char> bytes = ReadBytes(face);
    ASSERT_GT(bytes.size(), 16u);
    bytes[bytes.size() - 3] ^= 0x5a;
    WriteBytes(face, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StoredFaceChangeTest,
    testing::Values(ChangeCase{"RewrittenInPlaceSameSizeSameTime",
                               [](const fs::path& face, const fs::path&) {
                                   const timespec modified = ModificationTime(face);
                                   ChangeOneByte(face);
                                   SetModificationTime(face, modified);
                               }},
                    ChangeCase{"ReplacedByRenameSameSizeSameTime",
                               [](const fs::path& face, const fs::path&) {
                                   const fs::path replacement = face.string() + ".new";
                                   fs::copy_file(face, replacement);
                                   ChangeOneByte(replacement);
                                   SetModificationTime(replacement, ModificationTime(face));
                                   fs::rename(replacement, face);
                               }},
                    ChangeCase{"ReplacedByAnotherPersonsFace",
                               [](const fs::path& face, const fs::path& other) {
                                   fs::copy_file(other, face, fs::copy_options::overwrite_existing);
                               }}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A face file that goes, or is renamed and back (which changes its change time), or a file
// beside the faces that comes: noticed at once, in the same process and in a fresh one, and only
// for the person whose face it is.
struct PresenceCase {
    const char* name;
    std::function<void(const fs::path& face)> change;
    int rebuilt;
    bool personSkipped;
};

void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.name; }

class FacePresenceTest : public RecognitionCacheTest,
                         public testing::WithParamInterface<std::tuple<PresenceCase, bool>> {};

TEST_P(FacePresenceTest, IsNoticed) {
    const auto& [change, freshProcess] = GetParam();
    const fs::path face = Store().ColourFacePath(2, 3);
    EXPECT_EQ(Match().rebuilt, 3);
    EXPECT_EQ(Match().rebuilt, 0);
    change.change(face);
    if (freshProcess) ForgetSharedGallery();
    const MatchResult result = Match();
    EXPECT_EQ(result.rebuilt, change.rebuilt);
    ASSERT_EQ(result.persons.size(), 3u);
    EXPECT_EQ(result.persons[1].skipped.empty(), !change.personSkipped);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FacePresenceTest,
    testing::Combine(
        testing::Values(
            PresenceCase{"RenamedAway",
                         [](const fs::path& face) { fs::rename(face, face.string() + ".old"); }, 1,
                         true},
            PresenceCase{"Removed", [](const fs::path& face) { fs::remove(face); }, 1, true},
            PresenceCase{"RenamedAwayAndBack",
                         [](const fs::path& face) {
                             const fs::path away = face.string() + ".old";
                             fs::rename(face, away);
                             fs::rename(away, face);
                         },
                         1, false},
            PresenceCase{"OtherFileAdded",
                         [](const fs::path& face) {
                             fs::copy_file(face, face.parent_path() / "99img0.jpg");
                         },
                         0, false}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<PresenceCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "FreshProcess" : "SameProcess");
    });

TEST_F(RecognitionCacheTest, RemovedFaceAddedBackIsReadAgain) {
    const fs::path face = Store().ColourFacePath(2, 3);
    const std::vector<char> bytes = ReadBytes(face);
    Match();
    fs::remove(face);
    ASSERT_FALSE(Match().persons[1].skipped.empty());
    WriteBytes(face, bytes);
    LetFilesAge();
    const MatchResult result = Match();
    EXPECT_EQ(result.rebuilt, 1);
    EXPECT_TRUE(result.persons[1].skipped.empty());
    EXPECT_EQ(Match().rebuilt, 0);
}

std::optional<FileStamp> StampOfFile(const fs::path& file) {
    return StampFolder(file.parent_path().string()).Stamp(file.filename().string());
}

// A face read in the clock step in which it was written may be rewritten within that step and
// keep its size and both times: what was read from it is then never kept, in memory or in the
// cache file, so the rewrite is read however its stamp looks.
TEST_F(RecognitionCacheTest, RewriteWithinTheClockStepOfTheReadingIsRead) {
    const fs::path face = Store().ColourFacePath(2, 3);
    Match();
    bool sameStampSeen = false;
    for (int attempt = 0; attempt < 6 && !sameStampSeen; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ChangeOneByte(face);
        const std::optional<FileStamp> written = StampOfFile(face);
        ASSERT_TRUE(written);
        EXPECT_EQ(m_engine.FindBestMatch(m_face).rebuilt, 1);
        if (MayChangeUnseen(*written, FileClockNow())) {
            // Read in the step of the writing, which has not ended yet: nothing has changed
            // since, but the entry was not kept.
            EXPECT_EQ(m_engine.FindBestMatch(m_face).rebuilt, 1);
        }
        // The original bytes back, with the rewritten file's modification time.
        ChangeOneByte(face);
        timespec modified{};
        modified.tv_sec = written->modifiedNs / 1'000'000'000;
        modified.tv_nsec = written->modifiedNs % 1'000'000'000;
        SetModificationTime(face, modified);
        sameStampSeen = StampOfFile(face) == written;
        const bool freshProcess = attempt % 2 == 1;
        if (freshProcess) ForgetSharedGallery();
        EXPECT_EQ(Match().rebuilt, 1) << (freshProcess ? "from the cache file" : "from memory");
        LetFilesAge();
        Match();
        EXPECT_EQ(Match().rebuilt, 0) << "once aged, read and kept";
    }
    // Where the file system stamps changes finer than its clock steps, the same stamp never
    // comes back, and the stamps alone tell the rewrite.
    if (!sameStampSeen) std::cout << "the file system never gave the same stamp twice\n";
}

TEST_F(RecognitionCacheTest, DeletedPersonWhoseIdIsReusedIsRebuilt) {
    Match();
    // Person 3 goes, rows and files; a new person 3 is enrolled from person 1's faces.
    m_engine.m_db.RunStatement("delete from facedata where id = 3;");
    PersonStore store = Store();
    for (const std::string& path : store.FilePaths(3)) fs::remove(path);
    EXPECT_EQ(Match().persons.size(), 2u);
    m_engine.m_db.RunStatement("insert into facedata values (3, 1.0, 'New', '', '', '');");
    for (int f = 0; f < PersonStore::kFaceCount; ++f)
        fs::copy_file(store.ColourFacePath(1, f), store.ColourFacePath(3, f));
    const MatchResult result = Match();
    ASSERT_EQ(result.persons.size(), 3u);
    EXPECT_EQ(result.rebuilt, 1);
    EXPECT_EQ(result.persons[2].score, result.persons[0].score);
}

TEST_F(RecognitionCacheTest, AddedPersonIsBuiltTheOthersKept) {
    Match();
    m_engine.m_db.RunStatement("insert into facedata values (9, 1.0, 'New', '', '', '');");
    PersonStore store = Store();
    for (int f = 0; f < PersonStore::kFaceCount; ++f)
        fs::copy_file(store.ColourFacePath(2, f), store.ColourFacePath(9, f));
    const MatchResult result = Match();
    EXPECT_EQ(result.rebuilt, 1);
    ASSERT_EQ(result.persons.size(), 4u);
    EXPECT_EQ(result.persons[3].id, 9);
}

TEST_F(RecognitionCacheTest, CacheFileOfAnotherStoreIsIgnored) {
    TempDir other;
    CRecognizeEngine otherEngine;
    otherEngine.SetupPaths(EnrolledGallery::Get().CopyTo(other.Path()));
    ASSERT_EQ(otherEngine.OpenProblem(), "");
    LetFilesAge();
    otherEngine.FindBestMatch(m_face);
    ASSERT_TRUE(fs::exists(other.Path() / kCacheFileName));

    ForgetSharedGallery();
    fs::copy_file(other.Path() / kCacheFileName, CacheFile());
    EXPECT_EQ(Match().rebuilt, 3);
    ForgetSharedGallery();
    EXPECT_EQ(Match().rebuilt, 0) << "replaced by this store's own";
}

// A cache file cut short, as a crash while writing it leaves it: the persons whose records lie
// wholly before the cut are kept, the others rebuilt, and the file is written whole again.
struct CutCase {
    double at;    // of the file's length
    int rebuilt;  // persons whose records the cut reaches
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.at; }

class DamagedCacheFileTest : public RecognitionCacheTest,
                             public testing::WithParamInterface<CutCase> {};

TEST_P(DamagedCacheFileTest, TruncatedKeepsTheWholeRecordsAndIsReplaced) {
    Match();
    const std::vector<char> whole = ReadBytes(CacheFile());
    const auto cut = static_cast<size_t>(GetParam().at * static_cast<double>(whole.size()));
    WriteBytes(CacheFile(), std::vector<char>(whole.begin(), whole.begin() + cut));
    ForgetSharedGallery();
    EXPECT_EQ(Match().rebuilt, GetParam().rebuilt);
    EXPECT_EQ(ReadBytes(CacheFile()), whole);
}

// Three records of nearly a third of the file each.
INSTANTIATE_TEST_SUITE_P(Cuts, DamagedCacheFileTest,
                         testing::Values(CutCase{0.0, 3}, CutCase{0.001, 3}, CutCase{0.01, 3},
                                         CutCase{0.3, 3}, CutCase{0.5, 2}, CutCase{0.9, 1},
                                         CutCase{0.99999, 1}));

TEST_F(RecognitionCacheTest, FlippedByteLosesOnlyItsPersonsRecord) {
    Match();
    std::vector<char> bytes = ReadBytes(CacheFile());
    bytes[bytes.size() / 2] ^= 1;
    WriteBytes(CacheFile(), bytes);
    ForgetSharedGallery();
    EXPECT_EQ(Match().rebuilt, 1);
    ForgetSharedGallery();
    EXPECT_EQ(Match().rebuilt, 0) << "its record written again";
}

// A change of the gallery as enrolment, editing or deletion makes it; the next match writes
// that person's part of the cache file alone, at its end.
struct GalleryChange {
    const char* name;
    std::function<void(CRecognizeEngine& engine, PersonStore& store)> change;
    int rebuilt;
    int persons;
};

void PrintTo(const GalleryChange& c, std::ostream* os) { *os << c.name; }

class GalleryChangeTest : public RecognitionCacheTest,
                          public testing::WithParamInterface<GalleryChange> {};

TEST_P(GalleryChangeTest, AppendsOnlyThatPersonsPart) {
    Match();
    const std::vector<char> before = ReadBytes(CacheFile());
    PersonStore store = Store();
    GetParam().change(m_engine, store);
    EXPECT_EQ(Match().rebuilt, GetParam().rebuilt);
    // A face file may be too young to keep for a while after it was written (its stamp could
    // still change unseen); a later run keeps it.
    LetFilesAge();
    Match();
    ForgetSharedGallery();
    const MatchResult fresh = Match();
    EXPECT_EQ(fresh.rebuilt, 0) << "a fresh process reads the change from the file";
    EXPECT_EQ(fresh.persons.size(), static_cast<size_t>(GetParam().persons));
    const std::vector<char> after = ReadBytes(CacheFile());
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // At most one person's entry (the file's header and three entries before) and a removal
    // (the header of a record), when the too young files' entry was dropped for a while.
    EXPECT_LE(after.size() - before.size(), (before.size() - 56) / 3 + 40) << "one person's part";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GalleryChangeTest,
    testing::Values(
        GalleryChange{"Enrolled",
                      [](CRecognizeEngine& engine, PersonStore& store) {
                          engine.m_db.RunStatement(
                              "insert into facedata values (9, 1.0, 'New', '', '', '');");
                          for (int f = 0; f < PersonStore::kFaceCount; ++f)
                              fs::copy_file(store.ColourFacePath(2, f), store.ColourFacePath(9, f));
                          LetFilesAge();
                      },
                      1, 4},
        GalleryChange{"FacesReplaced",
                      [](CRecognizeEngine&, PersonStore& store) {
                          fs::copy_file(store.ColourFacePath(3, 1), store.ColourFacePath(2, 1),
                                        fs::copy_options::overwrite_existing);
                          LetFilesAge();
                      },
                      1, 3},
        GalleryChange{
            "Deleted",
            [](CRecognizeEngine&, PersonStore& store) { ASSERT_TRUE(store.DeletePerson(2)); }, 0,
            2},
        GalleryChange{"NameEdited",
                      [](CRecognizeEngine& engine, PersonStore&) {
                          engine.m_db.RunStatement(
                              "update facedata set name = 'Other' where id = 2;");
                      },
                      0, 3}),
    [](const testing::TestParamInfo<GalleryChange>& info) { return std::string(info.param.name); });

TEST_F(RecognitionCacheTest, UnwritableFolderOnlyCostsTime) {
    fs::create_directory(CacheFile());  // the file's name is taken by a folder
    EXPECT_EQ(Match().rebuilt, 3);
    EXPECT_EQ(Match().rebuilt, 0);
    EXPECT_TRUE(m_messages.Messages().empty());
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "no temporary file left behind";
}

}  // namespace
