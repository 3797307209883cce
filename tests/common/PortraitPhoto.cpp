/*
 * Turns photos into portrait pictures by padding them to the wanted proportions and enlarging
 * them. WritePortraitSet pads first, lets WritePhotoSet derive its variants from the padded file,
 * and enlarges those afterwards, so the shifts and crops grow with the picture. The padded and
 * small files stay in the folder beside the results.
 */
#include "common/PortraitPhoto.h"

#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The photo with its edge pixels repeated to the proportions of the size, at its own scale.
cv::Mat PaddedTo(const cv::Mat& photo, cv::Size size) {
    // At most one side grows, beyond rounding: for 1200 x 1600, a 400 x 300 photo keeps its width,
    // as 225 is less than 400, and gets the height 533.
    const int width = std::max(photo.cols, cvRound(double(photo.rows) * size.width / size.height));
    const int height = std::max(photo.rows, cvRound(double(photo.cols) * size.height / size.width));
    const int top = (height - photo.rows) / 2, left = (width - photo.cols) / 2;
    cv::Mat padded;
    // The bottom and right take the remainder, so an odd total still adds up: 233 extra rows split
    // into 116 and 117.
    cv::copyMakeBorder(photo, padded, top, height - photo.rows - top, left,
                       width - photo.cols - left, cv::BORDER_REPLICATE);
    return padded;
}

cv::Mat Read(const std::string& path) {
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    if (photo.empty()) throw std::runtime_error("cannot read " + path);
    return photo;
}

void Write(const std::string& path, const cv::Mat& photo) {
    if (!cv::imwrite(path, photo)) throw std::runtime_error("cannot write " + path);
}

}  // namespace

cv::Mat PortraitOf(const cv::Mat& photo, cv::Size size) {
    cv::Mat portrait;
    cv::resize(PaddedTo(photo, size), portrait, size, 0, 0, cv::INTER_CUBIC);
    return portrait;
}

PhotoSet WritePortraitSet(const std::string& sourcePhoto, cv::Size size,
                          const std::filesystem::path& folder, const std::string& prefix) {
    const cv::Mat padded = PaddedTo(Read(sourcePhoto), size);
    // PNG is lossless, so this step adds no compression marks to the photos derived from it.
    const std::string paddedPath = (folder / (prefix + "-padded.png")).string();
    Write(paddedPath, padded);
    const PhotoSet small = WritePhotoSet(paddedPath, folder, prefix + "-small-");
    const auto enlarge = [&](const std::string& path, const std::string& name) {
        const cv::Mat photo = Read(path);
        // Scales by the padded source's factor instead of forcing the size: with 400 x 533 padded
        // for 1200 x 1600, a crop of 352 x 485 becomes 1056 x 1456 and stays smaller than the
        // others.
        const cv::Size enlarged(cvRound(double(photo.cols) * size.width / padded.cols),
                                cvRound(double(photo.rows) * size.height / padded.rows));
        cv::Mat portrait;
        cv::resize(photo, portrait, enlarged, 0, 0, cv::INTER_CUBIC);
        const std::string portraitPath = (folder / (prefix + name + ".jpg")).string();
        Write(portraitPath, portrait);
        return portraitPath;
    };
    PhotoSet set;
    for (std::size_t i = 0; i < small.training.size(); ++i)
        set.training[i] = enlarge(small.training[i], std::to_string(i + 1));
    set.probe = enlarge(small.probe, "probe");
    return set;
}
