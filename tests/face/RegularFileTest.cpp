#include "face/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct FileCase {
    const char* name;
    // Makes the entry at the path.
    std::function<void(const fs::path& path)> make;
    std::uintmax_t maxBytes;
    const char* problem;  // the error's message, empty when the file is read
    std::size_t bytes;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

void Bytes(const fs::path& path, std::size_t count) {
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

class ReadRegularFileTest : public testing::TestWithParam<FileCase> {};

// Every case ends at once: none waits for a writer or reads without end.
TEST_P(ReadRegularFileTest, ReadsOnlyARegularFileWithinTheLimit) {
    TempDir dir;
    const fs::path path = dir.Path() / "entry";
    GetParam().make(path);
    std::vector<unsigned char> bytes{1, 2, 3};
    const std::error_code error = ReadRegularFile(path.string(), GetParam().maxBytes, bytes);
    EXPECT_EQ(error ? error.message() : "", GetParam().problem);
    EXPECT_EQ(bytes.size(), GetParam().bytes);
}

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "file too large";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegularFileTest,
    testing::Values(
        FileCase{"Empty", [](const fs::path& p) { Bytes(p, 0); }, 10, "", 0},
        FileCase{"OneByteUnderTheLimit", [](const fs::path& p) { Bytes(p, 9); }, 10, "", 9},
        FileCase{"AtTheLimit", [](const fs::path& p) { Bytes(p, 10); }, 10, "", 10},
        FileCase{"OneByteOverTheLimit", [](const fs::path& p) { Bytes(p, 11); }, 10, kTooLarge, 0},
        // Larger than one read's chunk.
        FileCase{"SeveralChunks", [](const fs::path& p) { Bytes(p, 200'000); }, 200'000, "",
                 200'000},
        FileCase{"LinkToARegularFile",
                 [](const fs::path& p) {
                     Bytes(p.string() + ".target", 5);
                     fs::create_symlink(p.filename().string() + ".target", p);
                 },
                 10, "", 5},
        FileCase{"Folder", [](const fs::path& p) { fs::create_directory(p); }, 10, kNotRegular, 0},
        FileCase{"PipeWithoutWriter", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, 10,
                 kNotRegular, 0},
        FileCase{"LinkToDevZero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                 1 << 20, kNotRegular, 0},
        FileCase{"Missing", [](const fs::path&) {}, 10, "No such file or directory", 0},
        FileCase{"LinkLoop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, 10,
                 "Too many levels of symbolic links", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileRefusal, IsTheSameErrorWhereverItIsMet) {
    TempDir dir;
    std::vector<unsigned char> bytes;
    EXPECT_EQ(ReadRegularFile(dir.Path().string(), 10, bytes), FileRefusal::NotRegularFile);
    EXPECT_NE(ReadRegularFile(dir.Path().string(), 10, bytes), FileRefusal::TooLarge);
}

}  // namespace
