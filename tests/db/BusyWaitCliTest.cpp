#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "persons/PersonStore.h"

namespace {

// Another program holds face.db locked until the tool has said so: the tool says it once, on
// standard error, waits, and goes on when the lock is released.
TEST(BusyWaitCli, SaysOnceThatTheDatabaseIsLockedAndWaits) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "images");
    DbConnection holder;
    holder.Open(dir.File("face.db").c_str());
    PersonStore(holder, dir.File("images/")).CreateMissingTables();
    holder.RunStatement("begin exclusive;");

    // Only standard error comes through the pipe; the test's own paths need no quoting.
    const std::string command =
        "cd " + dir.Path().string() + " && " ORVANTA_CLI " list 2>&1 >/dev/null";
    std::FILE* errors = popen(command.c_str(), "r");
    ASSERT_NE(errors, nullptr);
    std::string err;
    char line[512];
    if (std::fgets(line, sizeof line, errors)) err = line;
    holder.RunStatement("commit;");
    while (std::fgets(line, sizeof line, errors)) err += line;
    const int status = pclose(errors);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_EQ(err, "The database " + std::filesystem::canonical(dir.Path() / "face.db").string() +
                       " is locked by another program; waiting for it to be released (at most "
                       "60 s).\n");
}

}  // namespace
