/*
 * Reads one regular file whole in three layers: ReadRegularFile owns the descriptor, ReadOpenFile
 * judges it with fstat before a byte is read, and ReadAll fills the buffer. Errors travel up as
 * std::error_code, holding either errno or a FileRefusal under a category of its own. The size
 * limit is tested at fstat and again as bytes arrive, because the file may grow in between.
 */
#include "face/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

class FileRefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
            case FileRefusal::NotRegularFile:
                return "not a regular file";
            case FileRefusal::TooLarge:
                return "file too large";
        }
        return "refused file";
    }
};

// Call this straight after the failing call, before another one can overwrite errno.
std::error_code LastError() { return {errno, std::system_category()}; }

// Reads to the end, in no more than maxBytes; a file that grew past it since fstat is refused.
std::error_code ReadAll(int fd, std::uintmax_t size, std::uintmax_t maxBytes,
                        std::vector<unsigned char>& bytes) {
    constexpr std::uintmax_t kChunk = 1 << 16;
    // One byte more than expected, so that the end is seen without growing the buffer.
    bytes.resize(static_cast<std::size_t>(std::min(size, maxBytes) + 1));
    std::size_t used = 0;
    for (;;) {
        // With size 10 and maxBytes 100 the buffer starts at 11 bytes. If the file has grown, the
        // buffer becomes 101 bytes, and filling that one too means the limit is passed.
        if (used == bytes.size()) {
            if (used > maxBytes) return FileRefusal::TooLarge;
            // Here used is at most maxBytes, so the buffer gains at least one byte; a read of zero
            // bytes would return 0 and pass for the end.
            bytes.resize(
                static_cast<std::size_t>(std::min<std::uintmax_t>(used + kChunk, maxBytes + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastError();
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return {};
}

std::error_code ReadOpenFile(int fd, std::uintmax_t maxBytes, std::vector<unsigned char>& bytes) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return LastError();
    if (!S_ISREG(status.st_mode)) return FileRefusal::NotRegularFile;
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > maxBytes) return FileRefusal::TooLarge;
    // A regular file never blocks, but reads from it should not see EAGAIN either.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return LastError();
    // Caught here so that ReadRegularFile still reaches its close and the descriptor does not
    // leak.
    try {
        return ReadAll(fd, size, maxBytes, bytes);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace

std::error_code make_error_code(FileRefusal refusal) {
    // Error codes keep a pointer to their category and compare it by address, so one lasting
    // object serves them all.
    static const FileRefusalCategory category;
    return {static_cast<int>(refusal), category};
}

std::error_code ReadRegularFile(const std::string& path, std::uintmax_t maxBytes,
                                std::vector<unsigned char>& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code error = ReadOpenFile(fd, maxBytes, bytes);
    if (::close(fd) != 0 && !error) error = LastError();
    if (error) bytes.clear();
    return error;
}
