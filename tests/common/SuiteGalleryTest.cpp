/*
 * Keeps one gallery and one copy of it, made on first use, in static pointers that live until
 * TearDownTestSuite.
 */
#include "common/SuiteGalleryTest.h"

namespace fs = std::filesystem;

void SuiteGalleryTest::EnrolForSuite(const std::vector<std::string>& names) {
    s_gallery = new SuiteGallery(names);
    s_grace = s_gallery->grace;
    s_messi = s_gallery->messi;
    s_eileen = s_gallery->eileen;
    // Static state outlives a suite within the same process, so the sets of an earlier one are
    // dropped first.
    s_sets.clear();
    for (const std::string& name : names) s_sets.push_back(s_gallery->SetOf(name));
}

void SuiteGalleryTest::TearDownTestSuite() {
    delete s_shared;
    s_shared = nullptr;
    delete s_gallery;
    s_gallery = nullptr;
}

const fs::path& SuiteGalleryTest::Shared() {
    if (s_shared == nullptr) {
        s_shared = new TempDir;
        s_gallery->CopyTo(s_shared->Path());
    }
    return s_shared->Path();
}

const fs::path& SuiteGalleryTest::CopyToWork() const {
    s_gallery->CopyTo(m_work.Path());
    return m_work.Path();
}
