#include "persons/StampFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StampFolder::StampFolder(const std::string& path)
    : m_folder(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

StampFolder::~StampFolder() {
    if (m_folder >= 0) close(m_folder);
}

std::optional<FileStamp> StampFolder::Stamp(const std::string& name) const {
    struct stat status {};
    if (m_folder < 0 || fstatat(m_folder, name.c_str(), &status, 0) != 0) return std::nullopt;
    return StampOf(status);
}
