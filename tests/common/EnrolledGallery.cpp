#include "common/EnrolledGallery.h"

#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "face/FaceDetector.h"
#include "persons/FileStamp.h"

namespace fs = std::filesystem;

const EnrolledGallery& EnrolledGallery::Get() {
    static const EnrolledGallery gallery;
    return gallery;
}

EnrolledGallery::EnrolledGallery() {
    MessageRecorder quiet;
    const std::string cascade = CopyCascadeInto(m_folder.Path());
    const std::vector<std::string> photos = PersonPhotos(m_folder.Path());
    const char* const names[] = {"Grace", "Lionel", "Eileen"};
    for (int i = 0; i < 3; ++i) {
        m_sets.push_back(WritePhotoSet(photos[i], m_folder.Path(), names[i]));
        if (EnrolPerson(cascade, m_sets.back(), names[i]) != i + 1)
            throw std::runtime_error("cannot enrol the gallery");
    }
}

std::string EnrolledGallery::CopyTo(const fs::path& folder) const {
    fs::copy(m_folder.Path() / "images", folder / "images", fs::copy_options::recursive);
    fs::copy_file(m_folder.Path() / "face.db", folder / "face.db");
    return CopyCascadeInto(folder);
}

cv::Mat EnrolledGallery::ProbeFace(int id) const {
    FaceDetector detector;
    MessageRecorder quiet;
    if (!detector.LoadCascade(ORVANTA_CASCADE)) return {};
    cv::Mat picture = FaceDetector::ScaleImage(cv::imread(m_sets.at(id - 1).probe)).clone();
    return detector.DetectFace(picture, nullptr);
}

cv::Mat GreyFace(const std::string& path) {
    cv::Mat grey;
    cv::cvtColor(cv::imread(path), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

void LetFilesAge() {
    // Kernels that stamp a file with the precise time once its stamp has been looked at give
    // times ahead of the coarse clock: the files are old once it has passed the precise time.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::int64_t now =
        static_cast<std::int64_t>(precise.tv_sec) * 1'000'000'000 + precise.tv_nsec;
    while (FileClockNow() <= now) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
