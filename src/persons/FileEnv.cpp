/*
 * Carries out the store's file operations with POSIX calls and keeps the switch that decides which
 * FileEnv is in use. WriteNewFile syncs a file's bytes but not its name, so a caller that needs
 * both to last calls SyncFolder afterwards, and after any Rename.
 */
#include "persons/FileEnv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "face/ImageFile.h"
#include "face/RegularFile.h"

namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// Closes the descriptor; the first error of the operation wins.
std::error_code CloseFile(int fd, std::error_code error) {
    if (::close(fd) != 0 && !error) error = LastError();
    return error;
}

class PosixFileEnv : public FileEnv {
public:
    std::error_code WriteNewFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override {
        // O_EXCL with O_CREAT already refuses any existing name, a link included; O_NOFOLLOW
        // says so once more.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return LastError();
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            // LastError() is evaluated before CloseFile runs, so the close cannot overwrite the
            // errno of the failed write.
            if (written < 0) return CloseFile(fd, LastError());
            // A write may take only part: 60 of 100 bytes written leaves 40 for the next round.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        // Closing alone does not force data to the disk, so fsync comes first and its failure
        // fails the whole write.
        return CloseFile(fd, ::fsync(fd) != 0 ? LastError() : std::error_code());
    }

    std::error_code SyncFolder(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return LastError();
        return CloseFile(fd, ::fsync(fd) != 0 ? LastError() : std::error_code());
    }

    std::error_code Rename(const std::string& from, const std::string& to) override {
        return std::rename(from.c_str(), to.c_str()) != 0 ? LastError() : std::error_code();
    }

    std::error_code Remove(const std::string& path) override {
        // Since a missing name counts as success, a removal can be repeated.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return LastError();
        return {};
    }

    std::error_code ReadFile(const std::string& path, std::vector<unsigned char>& bytes) override {
        return ReadRegularFile(path, kMaxPhotoBytes, bytes);
    }

    std::error_code ListFolder(const std::string& path, std::vector<std::string>& names) override {
        names.clear();
        std::error_code error;
        // An error ends the loop with the names found so far still in the list, so test the
        // returned error before using them.
        for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error))
            names.push_back(entry->path().filename().string());
        return error;
    }
};

// Within this namespace PosixFileEnv means the class; outside it, the function that returns this
// object.
PosixFileEnv g_posix;
FileEnv* g_installed = nullptr;

}  // namespace

FileEnv& PosixFileEnv() { return g_posix; }

FileEnv& CurrentFileEnv() { return g_installed ? *g_installed : g_posix; }

// Passing the returned pointer back later restores the earlier state, null included.
FileEnv* SetFileEnv(FileEnv* env) {
    FileEnv* const replaced = g_installed;
    g_installed = env;
    return replaced;
}
