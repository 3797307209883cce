#include "platform/FileDialog.h"

#include <algorithm>
#include <utility>

namespace {

FileOpenHandler& CurrentHandler() {
    static FileOpenHandler handler;
    return handler;
}

}  // namespace

std::string BrowseForOpenFile(unsigned flags) {
    const FileOpenHandler& handler = CurrentHandler();
    return handler ? handler(flags) : std::string();
}

std::vector<std::string> BrowseForOpenFiles(unsigned flags) {
    const std::string answer = BrowseForOpenFile(flags | OFN_ALLOWMULTISELECT);
    std::vector<std::string> paths;
    for (std::size_t from = 0; from < answer.size();) {
        const std::size_t end = std::min(answer.find('\0', from), answer.size());
        if (end > from) paths.push_back(answer.substr(from, end - from));
        from = end + 1;
    }
    return paths;
}

FileOpenHandler SetFileOpenHandler(FileOpenHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}
