#include "face/FaceTrain.h"

#include <exception>
#include <future>

#include <opencv2/core/utility.hpp>

#include "face/EigenAnalysis.h"
#include "face/EigenRendering.h"
#include "face/FaceDetector.h"
#include "face/FaceSearch.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "face/RegularFile.h"
#include "platform/MessageBox.h"

std::array<std::string, CFaceTrain::kFaceCount> g_picturePaths;
CFaceTrain::Faces g_pictures;
CFaceTrain::Faces g_colourFaces;

namespace {

std::string PictureMessage(const char* what, int number, const std::string& path) {
    return std::string(what) + " " + std::to_string(number) + ": " + path;
}

}  // namespace

CFaceTrain::CFaceTrain(const std::string& cascadePath) {
    // New images, not a refill: assigning Mat::zeros would overwrite the old buffers in place.
    const cv::Size faceSize(kFaceSize, kFaceSize);
    for (int i = 0; i < kFaceCount; ++i) {
        m_faces[i] = cv::Mat(faceSize, CV_8UC1, cv::Scalar::all(0));
        g_colourFaces[i] = cv::Mat(faceSize, CV_8UC3, cv::Scalar::all(0));
    }
    SetupPaths(cascadePath);
}

CFaceTrain::~CFaceTrain() = default;

void CFaceTrain::SetupPaths(const std::string& cascadePath) {
    const FileLocations locations = DeriveFileLocations(cascadePath);
    m_cascadePath = locations.cascadePath;
    m_folder = locations.folder;
    m_dbPath = locations.dbPath;
    m_imagesPath = locations.imagesPath;
}

cv::Mat CFaceTrain::ScaleImage(const cv::Mat& picture) { return FaceDetector::ScaleImage(picture); }

cv::Mat CFaceTrain::DetectFace(cv::Mat& picture, cv::Mat& colourFace) const {
    FaceDetector detector;
    if (!detector.LoadCascade(m_cascadePath)) {
        AfxMessageBox(FaceDetector::kCascadeError);
        return {};
    }
    return detector.DetectFace(picture, &colourFace);
}

std::string CFaceTrain::LoadFaces(const std::array<std::string, kFaceCount>& paths) {
    // The six pictures are read and scaled at once while the workers' detectors load from one
    // reading of the cascade file; each picture's scale levels are searched as soon as it is
    // read, all six pictures' at once. The problem is chosen afterwards, in picture order, as one
    // picture after another would have met it: the first unreadable picture, else a bad cascade,
    // else the first picture without a face.
    std::array<FaceDetector::ScaledPhoto, kFaceCount> photos;
    std::vector<unsigned char> photoFile;
    std::array<std::exception_ptr, kFaceCount> failures;
    std::array<std::future<void>, kFaceCount> reads;
    for (int i = 0; i < kFaceCount; ++i) {
        reads[i] = std::async(std::launch::async, [&, i] {
            try {
                std::vector<unsigned char> bytes;
                if (!ReadRegularFile(paths[i], kMaxPhotoBytes, bytes) && !bytes.empty())
                    photos[i] = FaceDetector::ScalePhoto(DecodeStoredImage(bytes));
                if (i == 0) photoFile = std::move(bytes);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    }
    FaceSearch search;
    const bool cascadeLoaded = search.Load(FaceDetector::ReadCascadeFile(m_cascadePath));
    std::vector<FaceDetector::PictureFaces> found;
    if (cascadeLoaded) {
        found = search.FindPhotoFaces(kFaceCount, [&](std::size_t i) {
            reads[i].wait();
            return photos[i];
        });
    }
    for (const std::future<void>& read : reads) read.wait();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);

    // Everything is published only when all six pictures gave a face, so a failed load leaves
    // the last good one in place.
    for (int i = 0; i < kFaceCount; ++i)
        if (photos[i].picture.empty())
            return PictureMessage("Could not read picture", i + 1, paths[i]);
    if (!cascadeLoaded) return FaceDetector::kCascadeError;
    for (int i = 0; i < kFaceCount; ++i)
        if (found[i].faces.empty())
            return PictureMessage("No face was found in picture", i + 1, paths[i]);

    Faces pictures, faces, colourFaces;
    cv::parallel_for_(cv::Range(0, kFaceCount), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            pictures[i] = found[i].picture;
            faces[i] = FaceDetector::OutlineAndCut(pictures[i], found[i].faces, &colourFaces[i]);
        }
    });
    g_picturePaths = paths;
    m_photoFile = std::move(photoFile);
    for (int i = 0; i < kFaceCount; ++i) {
        g_pictures[i] = pictures[i];
        colourFaces[i].copyTo(g_colourFaces[i]);
        faces[i].copyTo(m_faces[i]);
    }
    return {};
}

void CFaceTrain::Train(Faces& faces) {
    m_threshold = 0.0f;
    const EigenSpace space = CalcEigenSpace(faces, kEigenCount);
    m_average = space.average;
    for (int j = 0; j < kEigenCount; ++j) {
        m_eigenFaces[j] = space.eigenFaces[j];
        m_eigenValues[j] = space.eigenValues[j];
    }
    m_coeffs = DecomposeFaces(faces, space);
    m_normCoeffs = NormaliseColumns(m_coeffs);
    m_threshold = LargestPairDistance(m_normCoeffs);

    for (cv::Mat& face : faces) face.release();

    for (int j = 0; j < kEigenCount; ++j) m_eigenFaces8[j] = RenderEigenFace8(m_eigenFaces[j]);
    m_average8 = RenderAverage8(m_average);
}
