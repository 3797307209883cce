/*
 * Turns the cascade file's path into the paths of the database, images and cache by string work
 * alone, without touching the disk.
 */
#include "face/FileLocations.h"

#include <string_view>

FileLocations DeriveFileLocations(const std::string& cascadePath) {
    // A plain text replacement of all occurrences, not a path operation.
    std::string folder = cascadePath;
    const std::string_view name = kCascadeFileName;
    // The search resumes at the cut, where the following text has moved up.
    for (std::size_t at = folder.find(name); at != std::string::npos; at = folder.find(name, at))
        folder.erase(at, name.size());
    return LocationsInFolder(folder, cascadePath);
}

FileLocations LocationsInFolder(const std::string& folder, const std::string& cascadePath) {
    return {cascadePath, folder, folder + "face.db", folder + "images/", folder + kCacheFileName};
}
