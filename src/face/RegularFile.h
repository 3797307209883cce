#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// Why a file was refused before any of it was read.
enum class FileRefusal {
    NotRegularFile = 1,  // a folder, a pipe, a device or a socket: "not a regular file"
    TooLarge,            // more bytes than the caller's limit: "file too large"
};
std::error_code make_error_code(FileRefusal refusal);
template <>
struct std::is_error_code_enum<FileRefusal> : std::true_type {};

// Reads the whole of a regular file of at most maxBytes bytes into `bytes`; every file that the
// program reads as a whole comes through here. The file is opened without blocking, so that a
// pipe under the expected name never waits for a writer, and its type and size are checked on
// the open descriptor, so that nothing swapped in after a check is read. Returns the system's
// error or a FileRefusal, empty on success; `bytes` is empty after a failure. Throws nothing.
std::error_code ReadRegularFile(const std::string& path, std::uintmax_t maxBytes,
                                std::vector<unsigned char>& bytes);
