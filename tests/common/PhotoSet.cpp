/*
 * Derives six training photos and a probe from one source photo and writes them as JPEG files. The
 * variants are made in memory by small helpers that leave the source untouched, and fixed amounts
 * and a fixed noise seed make the set repeatable. A photo that cannot be read or written throws.
 */
#include "common/PhotoSet.h"

#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat Shifted(const cv::Mat& photo, double dx, double dy) {
    // Moves the picture by dx and dy: 14 and -9 shift it 14 pixels right and 9 up, and the
    // uncovered strip repeats the edge pixels.
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::Mat out;
    cv::warpAffine(photo, out, move, photo.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

cv::Mat Cropped(const cv::Mat& photo, int margin) {
    // Both sides must exceed twice the margin: at 24, a 640 x 480 photo becomes 592 x 432.
    return photo(cv::Rect(margin, margin, photo.cols - 2 * margin, photo.rows - 2 * margin))
        .clone();
}

cv::Mat Scaled(const cv::Mat& photo, double factor) {
    cv::Mat out;
    cv::resize(photo, out, cv::Size(), factor, factor, cv::INTER_AREA);
    return out;
}

cv::Mat BrighterWithNoise(const cv::Mat& photo, double brightness, double sigma,
                          std::uint64_t seed) {
    // Signed 16-bit values hold negative noise and sums above 255; only the last conversion clips,
    // so 250 + 25 - 10 = 265 ends as 255.
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::Mat wide;
    photo.convertTo(wide, CV_16SC3, 1.0, brightness);
    cv::Mat out;
    cv::Mat(wide + noise).convertTo(out, CV_8UC3);
    return out;
}

cv::Mat Mirrored(const cv::Mat& photo) {
    cv::Mat out;
    cv::flip(photo, out, 1);
    return out;
}

cv::Mat Turned(const cv::Mat& photo, double degrees, double scale, double brightness) {
    const cv::Point2f centre(photo.cols / 2.0f, photo.rows / 2.0f);
    cv::Mat out;
    cv::warpAffine(photo, out, cv::getRotationMatrix2D(centre, degrees, scale), photo.size(),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    out.convertTo(out, CV_8UC3, 1.0, brightness);
    return out;
}

std::string Write(const cv::Mat& photo, const std::filesystem::path& folder,
                  const std::string& name) {
    const std::string path = (folder / name).string();
    if (!cv::imwrite(path, photo)) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace

PhotoSet WritePhotoSet(const std::string& sourcePhoto, const std::filesystem::path& folder,
                       const std::string& prefix) {
    // Forces three 8-bit channels, which the three-channel noise needs to be added to the photo.
    const cv::Mat source = cv::imread(sourcePhoto, cv::IMREAD_COLOR);
    if (source.empty()) throw std::runtime_error("cannot read " + sourcePhoto);

    // The order fixes the file numbers: the source itself becomes <prefix>1.jpg and the mirror
    // image <prefix>6.jpg.
    const cv::Mat variants[] = {
        source,
        Shifted(source, 14, -9),
        Cropped(source, 24),
        Scaled(source, 0.85),
        BrighterWithNoise(source, 25, 6, 20240611),
        Mirrored(source),
    };
    PhotoSet set;
    for (int i = 0; i < 6; ++i)
        set.training[i] = Write(variants[i], folder, prefix + std::to_string(i + 1) + ".jpg");
    set.probe = Write(Turned(source, 5, 0.92, -20), folder, prefix + "probe.jpg");
    return set;
}
