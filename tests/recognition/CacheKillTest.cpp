// orvanta-cli killed while it brings the cache file up to date after an enrolment, at growing
// delays after the file starts to grow: the next command answers as if it had never been killed,
// and leaves the file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "common/CliRun.h"
#include "common/EnrolledGallery.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "recognition/CacheFile.h"
#include "recognition/RecognizeEngine.h"

namespace {

namespace fs = std::filesystem;

// Person 9 enrolled with Lionel's faces, as a save leaves the files and the row.
void EnrolCopy(const fs::path& folder) {
    // The engine is local, so it is gone before any command runs on the folder. A failed assertion
    // leaves this function only, not the test that called it.
    CRecognizeEngine engine;
    engine.SetupPaths((folder / kCascadeFileName).string());
    ASSERT_EQ(engine.OpenProblem(), "");
    engine.m_db.RunStatement("insert into facedata values (9, 1.0, 'Copy', '', '', '');");
    PersonStore store(engine.m_db, engine.m_imagesPath);
    for (int f = 0; f < PersonStore::kFaceCount; ++f)
        fs::copy_file(store.ColourFacePath(2, f), store.ColourFacePath(9, f));
    LetFilesAge();
}

struct KillCase {
    const char* method;
    // Microseconds from the moment the file is seen to have grown until the kill. Larger values
    // let the write get further.
    int delayUs;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.method << " " << c.delayUs; }

class CacheKillTest : public testing::TestWithParam<KillCase> {};

TEST_P(CacheKillTest, NextCommandAnswersAsIfNeverKilled) {
    const KillCase& c = GetParam();
    // One folder goes through the kill. The other is never interrupted and supplies the answer to
    // compare with.
    const TempDir work, untouched;
    EnrolledGallery::Get().CopyTo(work.Path());
    const std::vector<std::string> recognise = {"recognise", "--method", c.method, "--json",
                                                EnrolledGallery::Get().ProbePhoto(2)};
    // This first run leaves a cache file that is current for the gallery before the enrolment. Its
    // size is the mark by which the growth is noticed later.
    ASSERT_EQ(RunCli(work.Path(), recognise).exitCode, 0);
    const fs::path cache = work.Path() / kCacheFileName;
    const std::uintmax_t before = fs::file_size(cache);
    EnrolCopy(work.Path());
    // Copied after the enrolment, so both folders hold the same persons. Without its cache file,
    // this copy's answer cannot depend on anything the file holds.
    fs::copy(work.Path(), untouched.Path(), fs::copy_options::recursive);
    fs::remove(untouched.Path() / kCacheFileName);
    const CliRun expected = RunCli(untouched.Path(), recognise);

    std::vector<std::string> args = {ORVANTA_CLI};
    args.insert(args.end(), recognise.begin(), recognise.end());
    const pid_t pid = Start(args, work.Path());
    int status = 0;
    // The loop polls without sleeping, to catch the growth as early as it can. waitpid with
    // WNOHANG gives 0 while the child runs and its pid once it has ended, so a run that leaves the
    // size unchanged cannot hang the test.
    bool ended = false;
    while (fs::file_size(cache) == before && !ended) ended = waitpid(pid, &status, WNOHANG) == pid;
    // A child that waitpid reported as ended has been collected already, so it must be neither
    // killed nor waited for again.
    if (!ended) {
        std::this_thread::sleep_for(std::chrono::microseconds(c.delayUs));
        // The child may finish during the delay. Its pid stays reserved until it is waited for, so
        // the signal cannot reach another process.
        kill(pid, SIGKILL);
        Wait(pid);
    }

    const CliRun next = RunCli(work.Path(), recognise);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.out, expected.out);
    const std::optional<CacheContents> contents = ReadCacheFile(cache.string());
    ASSERT_TRUE(contents);
    // Four entries are expected with person 9 included. A record cut short by the kill and not
    // written again would leave fewer.
    EXPECT_EQ(contents->entries.size(), 4u) << "the next command finished the file";
}

// The method and the delay together make the names unique, such as lbpAfter20us, and keep them to
// letters and digits as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Delays, CacheKillTest,
                         testing::Values(KillCase{"eigen", 0}, KillCase{"lbp", 0},
                                         KillCase{"lbp", 20}, KillCase{"lbp", 200}),
                         [](const testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.method) + "After" +
                                    std::to_string(info.param.delayUs) + "us";
                         });

}  // namespace
