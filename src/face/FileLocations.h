#pragma once

#include <string>

// The name of the face detector's cascade file; the working folder is the folder that holds it.
inline constexpr const char* kCascadeFileName = "haarcascade_frontalface_alt.xml";
// The name of the file in which recognition keeps what it computed from the stored faces.
inline constexpr const char* kCacheFileName = "recognition.cache";

// Where the program's files lie, all derived from the cascade file's full path.
struct FileLocations {
    std::string cascadePath;  // unchanged; the detector loads the cascade from it
    std::string folder;       // the cascade path with every occurrence of the file name removed
    std::string dbPath;       // folder + "face.db"
    std::string imagesPath;   // folder + "images/"
    std::string cachePath;    // folder + kCacheFileName
};

// Separators are '/', so nothing is doubled: the paths name the files as they stand.
FileLocations DeriveFileLocations(const std::string& cascadePath);
// The locations in a folder given directly (it ends with '/'), with the cascade wherever it is.
FileLocations LocationsInFolder(const std::string& folder, const std::string& cascadePath);
