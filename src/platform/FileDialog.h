#pragma once

#include <functional>
#include <string>
#include <vector>

// File-open dialog flags, with their Windows values.
constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
// Several files may be chosen at once.
constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;

// Asks the operator for a file to open. Returns the chosen file's full path, or the empty text
// when the operator cancels; with OFN_ALLOWMULTISELECT, the full paths of the files chosen, each
// but the last followed by a NUL character (which no path holds).
using FileOpenHandler = std::function<std::string(unsigned flags)>;

std::string BrowseForOpenFile(unsigned flags);
// The files chosen in one dialog that allows several (OFN_ALLOWMULTISELECT is added), in the
// order the handler gives them; none when the operator cancels.
std::vector<std::string> BrowseForOpenFiles(unsigned flags);

// Installs a handler and returns the one it replaces. An empty handler restores the default,
// which has no chooser to show and answers as a cancelled one.
FileOpenHandler SetFileOpenHandler(FileOpenHandler handler);
