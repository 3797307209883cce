/*
 * Checks how DeriveFileLocations turns the cascade's path into the folder, database, images and
 * cache paths. Each case states only the expected folder, and the test builds the other paths by
 * appending to it.
 */
#include "face/FileLocations.h"

#include <gtest/gtest.h>

namespace {

struct LocationCase {
    const char* name;
    const char* cascadePath;
    const char* folder;
};

// Names the case in test listings.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class FileLocationsTest : public testing::TestWithParam<LocationCase> {};

TEST_P(FileLocationsTest, DerivesFolderDatabaseAndImages) {
    const LocationCase& c = GetParam();
    const FileLocations locations = DeriveFileLocations(c.cascadePath);
    EXPECT_EQ(locations.cascadePath, c.cascadePath);
    // The folder carries its own closing separator, which is why the names below are appended
    // without one.
    EXPECT_EQ(locations.folder, c.folder);
    EXPECT_EQ(locations.dbPath, std::string(c.folder) + "face.db");
    EXPECT_EQ(locations.imagesPath, std::string(c.folder) + "images/");
    EXPECT_EQ(locations.cachePath, std::string(c.folder) + kCacheFileName);
}

// The folder is what remains once the standard cascade name is taken out, wherever it occurs:
// NameTwice loses both occurrences and keeps both slashes, giving "/data//". A path without that
// name, as in OtherFileName, is kept whole as the folder.
INSTANTIATE_TEST_SUITE_P(
    CascadePaths, FileLocationsTest,
    testing::Values(
        LocationCase{"Plain", "/home/op/orvanta/haarcascade_frontalface_alt.xml",
                     "/home/op/orvanta/"},
        LocationCase{"NameTwice",
                     "/data/haarcascade_frontalface_alt.xml/haarcascade_frontalface_alt.xml",
                     "/data//"},
        LocationCase{"RootFolder", "/haarcascade_frontalface_alt.xml", "/"},
        LocationCase{"SeparatorsKeptSingle", "/a/b c/d/haarcascade_frontalface_alt.xml",
                     "/a/b c/d/"},
        LocationCase{"OtherFileName", "/opt/cascade.xml", "/opt/cascade.xml"},
        LocationCase{"LongPath",
                     "/very/long/folder/name/that/goes/on/and/on/and/on/and/on/and/on/and/on/"
                     "and/on/haarcascade_frontalface_alt.xml",
                     "/very/long/folder/name/that/goes/on/and/on/and/on/and/on/and/on/and/on/"
                     "and/on/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
