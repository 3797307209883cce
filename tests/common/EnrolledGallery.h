#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/SuiteGallery.h"

// Three persons enrolled from the test photos (ids 1, 2, 3: Grace, Lionel, Eileen), kept as a
// SuiteGallery; tests work on copies of the folder.
class EnrolledGallery {
public:
    static const EnrolledGallery& Get();

    // Copies the working folder into an empty folder; returns the cascade path there.
    std::string CopyTo(const std::filesystem::path& folder) const;
    // The test face of the held-out probe photo of person id (1 to 3).
    cv::Mat ProbeFace(int id) const;
    // The held-out probe photo of person id (1 to 3).
    std::string ProbePhoto(int id) const;

private:
    EnrolledGallery();

    SuiteGallery m_gallery;
};

// A stored colour face, grey, exactly as the rebuild reads it.
cv::Mat GreyFace(const std::string& path);

// Waits until the file system's clock has moved past every file written so far, so that what is
// read from them may be kept.
void LetFilesAge();
