#include <gtest/gtest.h>

#include <chrono>

#include "common/ChildProcess.h"
#include "common/CliRun.h"
#include "common/Enrolment.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "face/FileLocations.h"
#include "persons/WholePersons.h"

namespace {

namespace fs = std::filesystem;

// A working folder with Grace (1) enrolled, copied for every trial; each trial enrols Eileen
// and is killed somewhere in her save, then another command opens the folder.
class KillTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({"Grace"}); }

    // A fresh copy of the gallery.
    fs::path Trial(int n) {
        const fs::path folder = m_trials.Path() / std::to_string(n);
        s_gallery->CopyTo(folder);
        return folder;
    }

    // After the next command, the folder holds Grace and, if the save got through, Eileen: each
    // whole, nothing else.
    static void ExpectWholeAfterTheNextCommand(const fs::path& folder, bool eileenMayBeThere,
                                               const std::string& trial) {
        const CliRun next = RunCli(folder, {"list"});
        EXPECT_EQ(next.exitCode, 0) << trial << ": " << next.err;
        const std::vector<int> ids = EnrolledIds(folder);
        if (eileenMayBeThere)
            EXPECT_TRUE(ids == std::vector<int>{1} || ids == (std::vector<int>{1, 2})) << trial;
        else
            EXPECT_EQ(ids, std::vector<int>{1}) << trial;
        EXPECT_EQ(WholePersonsProblem(folder), "") << trial;
    }

    TempDir m_trials;
};

// Killed just before each file operation of the save in turn (every fourth one per shard, so
// that the shards run side by side), until the save gets through unkilled. Every one of them
// comes before the commit, so Eileen is never there.
class KillAtOperationTest : public KillTest, public testing::WithParamInterface<int> {};

constexpr int kShards = 4;

TEST_P(KillAtOperationTest, LeavesWholePersonsOnly) {
    for (int killAt = 1 + GetParam();; killAt += kShards) {
        ASSERT_LT(killAt, 200) << "the save never got through";
        const fs::path folder = Trial(killAt);
        std::vector<std::string> args{ORVANTA_KILL_CHILD, std::to_string(killAt), folder.string()};
        args.insert(args.end(), s_eileen.training.begin(), s_eileen.training.end());
        const Ending ending = Wait(Start(args, folder));
        if (!ending.killed) {
            EXPECT_EQ(ending.exitCode, 0) << "operation " << killAt;
            EXPECT_EQ(EnrolledIds(folder), (std::vector<int>{1, 2}));
            EXPECT_EQ(WholePersonsProblem(folder), "");
            EXPECT_GT(killAt, 13 * 2) << "fewer operations than files to write and rename";
            return;
        }
        ExpectWholeAfterTheNextCommand(folder, false,
                                       "killed at operation " + std::to_string(killAt));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KillAtOperationTest, testing::Range(0, kShards));

// Killed just before each file operation of deleting Grace in turn, until the delete gets
// through unkilled: after the next command Grace is either whole or gone with all her files.
TEST_F(KillTest, KilledDeleteLeavesWholePersonsOnly) {
    for (int killAt = 1;; ++killAt) {
        ASSERT_LT(killAt, 100) << "the delete never got through";
        const fs::path folder = Trial(1000 + killAt);
        const Ending ending =
            Wait(Start({ORVANTA_KILL_CHILD, std::to_string(killAt), folder.string(), "1"}, folder));
        const std::string trial = "delete killed at operation " + std::to_string(killAt);
        const CliRun next = RunCli(folder, {"list"});
        EXPECT_EQ(next.exitCode, 0) << trial << ": " << next.err;
        EXPECT_EQ(WholePersonsProblem(folder), "") << trial;
        if (!ending.killed) {
            EXPECT_EQ(ending.exitCode, 0) << trial;
            EXPECT_EQ(EnrolledIds(folder), std::vector<int>{});
            EXPECT_GT(killAt, 13) << "fewer operations than files to remove";
            return;
        }
    }
}

// The first save into a folder makes the tables as well; they are committed before any file is
// written, so that the leftovers of a first save killed midway are known to have no row.
TEST_F(KillTest, FirstSaveKilledLeavesNoFilesAfterTheNextCommand) {
    for (const int killAt : {1, 2, 3, 20, 39, 40}) {
        const fs::path folder = m_trials.Path() / ("empty" + std::to_string(killAt));
        fs::create_directories(folder);
        CopyCascadeInto(folder);
        std::vector<std::string> args{ORVANTA_KILL_CHILD, std::to_string(killAt), folder.string()};
        args.insert(args.end(), s_eileen.training.begin(), s_eileen.training.end());
        ASSERT_TRUE(Wait(Start(args, folder)).killed) << "operation " << killAt;
        const CliRun next = RunCli(folder, {"list"});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(EnrolledIds(folder), std::vector<int>{}) << "operation " << killAt;
        EXPECT_EQ(WholePersonsProblem(folder), "") << "operation " << killAt;
    }
}

// The command-line tool killed at growing delays after SQLite's journal appears (the person's
// insert), which also reaches into the commit itself.
TEST_F(KillTest, CliKilledAfterTheJournalAppearsLeavesWholePersonsOnly) {
    int trial = 0;
    for (const int delayUs : {0, 200, 500, 1000, 2000, 4000, 8000, 16000, 32000}) {
        const fs::path folder = Trial(++trial);
        std::vector<std::string> args{ORVANTA_CLI, "enrol", "--name", "Eileen"};
        args.insert(args.end(), s_eileen.training.begin(), s_eileen.training.end());
        KillAfterFileAppears(Start(args, folder), folder / "face.db-journal",
                             std::chrono::microseconds(delayUs));
        ExpectWholeAfterTheNextCommand(
            folder, true, "killed " + std::to_string(delayUs) + " us after the journal appeared");
    }
}

}  // namespace
