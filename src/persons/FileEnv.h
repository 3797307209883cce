#pragma once

#include <span>
#include <string>
#include <system_error>
#include <vector>

// The file operations of the person store, behind one small interface so that tests can make
// any of them fail (the n-th write, a short write, a failed sync or rename, a full disk) and
// check that nothing is lost. The default is POSIX; a test installs its own with SetFileEnv.
//
//     std::vector<unsigned char> bytes;
//     if (std::error_code error = CurrentFileEnv().ReadFile(path, bytes)) report(error.message());
//
// Every operation returns the system's error (empty on success) and throws nothing.
class FileEnv {
public:
    virtual ~FileEnv() = default;

    // Creates the file, which must not exist yet, not even as a link (dangling or not), writes
    // all the bytes and syncs them to the disk. A failure may leave a partly written file.
    virtual std::error_code WriteNewFile(const std::string& path,
                                         std::span<const unsigned char> bytes) = 0;
    // Syncs the folder itself, so that names created or renamed in it survive a power cut.
    virtual std::error_code SyncFolder(const std::string& path) = 0;
    // Replaces `to` atomically, whatever it was (a link included, which is not followed).
    virtual std::error_code Rename(const std::string& from, const std::string& to) = 0;
    // Removes the name (a link itself, not its target); a missing name is no failure.
    virtual std::error_code Remove(const std::string& path) = 0;
    // Reads a whole stored image: a regular file of at most kMaxPhotoBytes, opened without
    // blocking (ReadRegularFile); anything else is refused.
    virtual std::error_code ReadFile(const std::string& path,
                                     std::vector<unsigned char>& bytes) = 0;
    // The names in the folder, without "." and "..".
    virtual std::error_code ListFolder(const std::string& path,
                                       std::vector<std::string>& names) = 0;
};

// The operations of the system itself: O_EXCL | O_NOFOLLOW creation, fsync, rename(2), unlink.
FileEnv& PosixFileEnv();

// The file operations in use; POSIX unless a test installed others.
FileEnv& CurrentFileEnv();

// Installs the operations (null: POSIX again) and returns the ones they replace (null for POSIX).
// The installed object must outlive its use.
FileEnv* SetFileEnv(FileEnv* env);
