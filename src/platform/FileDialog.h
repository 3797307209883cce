#pragma once

#include <functional>
#include <string>

// File-open dialog flags, with their Windows values.
constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004;

// Asks the operator for a file to open: every file listed, no default extension, no initial
// file, no title of its own, starting in the current folder. Returns the chosen file's full
// path, or the empty text when the operator cancels.
using FileOpenHandler = std::function<std::string(unsigned flags)>;

std::string BrowseForOpenFile(unsigned flags);

// Installs a handler and returns the one it replaces. An empty handler restores the default,
// which has no chooser to show and answers as a cancelled one.
FileOpenHandler SetFileOpenHandler(FileOpenHandler handler);
