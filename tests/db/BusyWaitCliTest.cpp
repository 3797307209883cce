#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/CliRun.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "persons/PersonStore.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Another program holds face.db locked for two seconds: the tool says so once, on standard
// error, and goes on when the lock is released.
TEST(BusyWaitCli, SaysOnceThatTheDatabaseIsLockedAndWaits) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "images");
    DbConnection holder;
    holder.Open(dir.File("face.db").c_str());
    PersonStore(holder, dir.File("images/")).CreateMissingTables();
    holder.RunStatement("begin exclusive;");
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        holder.RunStatement("commit;");
    });
    const CliRun run = RunCli(dir.Path(), {"list"});
    releaser.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string notice = "The database " +
                               std::filesystem::canonical(dir.Path() / "face.db").string() +
                               " is locked by another program; waiting for it to be released (at "
                               "most 60 s).\n";
    EXPECT_EQ(Count(run.err, notice), 1u) << run.err;
    EXPECT_EQ(run.err.size(), notice.size()) << run.err;
}

}  // namespace
