#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/PhotoSet.h"
#include "common/SuiteGallery.h"
#include "common/TempDir.h"

// A fixture over a SuiteGallery enrolled once for the suite. The deriving fixture's
// SetUpTestSuite calls EnrolForSuite with its persons; with none, the gallery holds the cascade
// alone, for suites that enrol through the tool themselves. Each test has an empty working folder
// of its own, m_work, into which CopyToWork puts a copy of the gallery.
class SuiteGalleryTest : public testing::Test {
public:
    // The photos of the three test persons, written once for the suite (public, so that case
    // tables outside the fixture can name them).
    static inline PhotoSet s_grace, s_messi, s_eileen;

protected:
    static void EnrolForSuite(const std::vector<std::string>& names);
    static void TearDownTestSuite();

    // A copy of the gallery for the whole suite, made on first use: tests may open it but leave it
    // as it is. The kept gallery itself is never opened, since opening may write beside face.db.
    static const std::filesystem::path& Shared();

    // Copies the gallery into m_work, for a test that may change it; returns m_work's path.
    const std::filesystem::path& CopyToWork() const;
    std::filesystem::path Images() const { return m_work.Path() / "images"; }

    static inline SuiteGallery* s_gallery = nullptr;
    // The photos of the enrolled persons by id - 1, in the order EnrolForSuite was given them.
    static inline std::vector<PhotoSet> s_sets;
    TempDir m_work;

private:
    static inline TempDir* s_shared = nullptr;
};
