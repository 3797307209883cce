#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "common/PhotoSet.h"

// The photo as an upright phone photo of the given size would show it: its edge pixels repeated
// to the size's proportions, then enlarged to the size.
cv::Mat PortraitOf(const cv::Mat& photo, cv::Size size);

// WritePhotoSet's photos of the source made into portrait photos: the source, padded as
// PortraitOf pads it, gives the set, and every photo of it is enlarged by the factor that makes
// the padded source the given size. So the photos differ from one another as the set's own do,
// and all but the cropped and the smaller one have the given size. Named <prefix>1.jpg ...
// <prefix>6.jpg and <prefix>probe.jpg.
PhotoSet WritePortraitSet(const std::string& sourcePhoto, cv::Size size,
                          const std::filesystem::path& folder, const std::string& prefix);
