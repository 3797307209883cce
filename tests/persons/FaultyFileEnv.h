#pragma once

#include <functional>
#include <string>
#include <vector>

#include "persons/FileEnv.h"

// The store's file operations with faults injected, installed for its lifetime (the previous
// operations come back at destruction). Every operation is passed on to the POSIX ones unless
// the fault strikes it.
//
//     FaultyFileEnv faults({FaultyFileEnv::kShortWrite, 6});  // the 6th file is cut short
//     trainer.SaveTraining(...);
class FaultyFileEnv : public FileEnv {
public:
    enum Kind {
        kNone,
        kFailedWrite,       // the n-th WriteNewFile fails before writing anything (EIO)
        kShortWrite,        // the n-th WriteNewFile writes half the bytes, then fails (EIO)
        kFailedSync,        // the n-th WriteNewFile writes everything, then its sync fails (EIO)
        kFailedRename,      // the n-th Rename fails (EIO)
        kFailedFolderSync,  // the n-th SyncFolder fails (EIO)
        kDiskFull,          // from the n-th WriteNewFile on, 100 bytes at most go in (ENOSPC)
    };
    struct Fault {
        Kind kind = kNone;
        int nth = 1;
    };

    explicit FaultyFileEnv(Fault fault);
    ~FaultyFileEnv() override;
    FaultyFileEnv(const FaultyFileEnv&) = delete;
    FaultyFileEnv& operator=(const FaultyFileEnv&) = delete;

    // Called before every operation with its number, counted from 1 over all kinds.
    std::function<void(int operation)> beforeOperation;

    std::error_code WriteNewFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override;
    std::error_code SyncFolder(const std::string& path) override;
    std::error_code Rename(const std::string& from, const std::string& to) override;
    std::error_code Remove(const std::string& path) override;
    std::error_code ReadFile(const std::string& path, std::vector<unsigned char>& bytes) override;
    std::error_code ListFolder(const std::string& path, std::vector<std::string>& names) override;

private:
    void Count();

    Fault m_fault;
    FileEnv& m_posix;
    FileEnv* m_replaced;
    int m_operations = 0, m_writes = 0, m_renames = 0, m_folderSyncs = 0;
};
