#include "platform/FileDialog.h"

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

FileOpenHandler SetFileOpenHandler(FileOpenHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}
