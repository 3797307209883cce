#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/PhotoSet.h"
#include "common/TempDir.h"

// The photo sets of the three test persons, and a working folder (cascade, face.db, images/) in
// which the named persons ("Grace", "Messi" or "Lionel", "Eileen"; ids 1, 2, ... in the order
// given) were enrolled through the real training and save. CTest runs every test in a process of
// its own, so the folder is enrolled once per build of the test program and kept beside it; each
// test copies it, which costs far less than enrolling.
class SuiteGallery {
public:
    explicit SuiteGallery(const std::vector<std::string>& names);

    // Copies the working folder into the folder (made when missing).
    void CopyTo(const std::filesystem::path& folder) const;
    // The kept folder itself, to be read only.
    const std::filesystem::path& Path() const { return m_gallery; }

    // The photos of the person by name, as above.
    const PhotoSet& SetOf(const std::string& name) const;

    PhotoSet grace, messi, eileen;

private:
    TempDir m_photos;
    std::filesystem::path m_gallery;
};
