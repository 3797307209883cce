/*
 * Puts itself in place of the process-wide file operations and makes chosen calls fail with a real
 * errno value, sometimes after doing part of the work. Each operation is counted first, then
 * either struck by the fault or passed to the POSIX implementation. The replaced operations are
 * kept and put back by the destructor, so nested instances must end in reverse order.
 */
#include "persons/FaultyFileEnv.h"

#include <algorithm>
#include <cerrno>

namespace {

std::error_code Error(int code) { return {code, std::system_category()}; }

}  // namespace

FaultyFileEnv::FaultyFileEnv(Fault fault)
    : m_fault(fault), m_posix(PosixFileEnv()), m_replaced(SetFileEnv(this)) {}

FaultyFileEnv::~FaultyFileEnv() { SetFileEnv(m_replaced); }

// The hook runs before the fault is decided and before anything touches the disk. A write, a
// folder sync and a rename get the numbers 1, 2 and 3, whatever their kind.
void FaultyFileEnv::Count() {
    ++m_operations;
    if (beforeOperation) beforeOperation(m_operations);
}

std::error_code FaultyFileEnv::WriteNewFile(const std::string& path,
                                            std::span<const unsigned char> bytes) {
    Count();
    const int write = ++m_writes;
    // Compares with the count of writes alone, not with the number the hook gets.
    const bool strikes = write == m_fault.nth;
    switch (m_fault.kind) {
        case kFailedWrite:
            if (strikes) return Error(EIO);
            break;
        case kShortWrite:
            if (strikes) {
                // Half is rounded down: of 101 bytes, 50 are written. The result of this partial
                // write is dropped, as the caller has to see the injected error.
                m_posix.WriteNewFile(path, bytes.first(bytes.size() / 2));
                return Error(EIO);
            }
            break;
        case kFailedSync:
            if (strikes) {
                m_posix.WriteNewFile(path, bytes);
                return Error(EIO);
            }
            break;
        case kDiskFull:
            // Unlike the other faults this one lasts: with nth 3, writes 3, 4 and later all fail.
            // A file of 250 bytes keeps its first 100; one of 60 bytes is written whole and still
            // reported as failed.
            if (write >= m_fault.nth) {
                m_posix.WriteNewFile(path, bytes.first(std::min<std::size_t>(bytes.size(), 100)));
                return Error(ENOSPC);
            }
            break;
        default:
            break;
    }
    return m_posix.WriteNewFile(path, bytes);
}

std::error_code FaultyFileEnv::SyncFolder(const std::string& path) {
    Count();
    // The counter moves only when this kind of fault is set, because && stops at the first false
    // operand.
    if (m_fault.kind == kFailedFolderSync && ++m_folderSyncs == m_fault.nth) return Error(EIO);
    return m_posix.SyncFolder(path);
}

std::error_code FaultyFileEnv::Rename(const std::string& from, const std::string& to) {
    Count();
    if (m_fault.kind == kFailedRename && ++m_renames == m_fault.nth) return Error(EIO);
    return m_posix.Rename(from, to);
}

std::error_code FaultyFileEnv::Remove(const std::string& path) {
    Count();
    return m_posix.Remove(path);
}

std::error_code FaultyFileEnv::ReadFile(const std::string& path,
                                        std::vector<unsigned char>& bytes) {
    Count();
    return m_posix.ReadFile(path, bytes);
}

std::error_code FaultyFileEnv::ListFolder(const std::string& path,
                                          std::vector<std::string>& names) {
    Count();
    return m_posix.ListFolder(path, names);
}
