/*
 * Loads a person's stored faces one by one and turns them grey, stopping at the first that does
 * not fit. After a failure the faces before that one are already replaced, so the array is not to
 * be used.
 */
#include "recognition/StoredFaces.h"

#include <system_error>

#include <opencv2/imgproc.hpp>

#include "face/FaceDetector.h"

bool ReadStoredFaces(const PersonStore& store, int id, StoredFaces& faces, std::string& problem,
                     PersonStore::Decoder decode) {
    constexpr int kSize = FaceDetector::kFaceSize;
    for (int f = 0; f < PersonStore::kFaceCount; ++f) {
        const std::string path = store.ColourFacePath(id, f);
        std::error_code readError;
        const cv::Mat loaded = store.ReadImage(path, decode, readError);
        if (loaded.empty()) {
            // A missing file needs no more words; a refused one says why (a pipe, a device).
            problem = "cannot read " + path;
            if (readError && readError != std::errc::no_such_file_or_directory)
                problem += ": " + readError.message();
            return false;
        }
        if (loaded.size() != cv::Size(kSize, kSize)) {
            problem = "expected a 100 x 100 face in " + path + ", got " +
                      std::to_string(loaded.cols) + " x " + std::to_string(loaded.rows);
            return false;
        }
        // OpenCV reuses a destination of the right size and type, so an array passed in again is
        // overwritten in place, along with any cv::Mat sharing its pixels.
        cv::cvtColor(loaded, faces[f], cv::COLOR_BGR2GRAY);
    }
    return true;
}
