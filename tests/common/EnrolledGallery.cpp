#include "common/EnrolledGallery.h"

#include <time.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/MessageRecorder.h"
#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "persons/FileStamp.h"

namespace fs = std::filesystem;

const EnrolledGallery& EnrolledGallery::Get() {
    static const EnrolledGallery gallery;
    return gallery;
}

EnrolledGallery::EnrolledGallery() : m_gallery({"Grace", "Lionel", "Eileen"}) {}

std::string EnrolledGallery::CopyTo(const fs::path& folder) const {
    m_gallery.CopyTo(folder);
    return (folder / kCascadeFileName).string();
}

std::string EnrolledGallery::ProbePhoto(int id) const {
    const std::array<std::string, 3> probes{m_gallery.grace.probe, m_gallery.messi.probe,
                                            m_gallery.eileen.probe};
    return probes.at(id - 1);
}

cv::Mat EnrolledGallery::ProbeFace(int id) const {
    FaceDetector detector;
    MessageRecorder quiet;
    if (!detector.LoadCascade(ORVANTA_CASCADE)) return {};
    cv::Mat picture = FaceDetector::ScaleImage(cv::imread(ProbePhoto(id))).clone();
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
