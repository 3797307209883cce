#pragma once

#include <array>
#include <filesystem>
#include <string>

// Six photographs of one person derived from one source photograph (a shift, a crop, a scale,
// brightness with noise, a mirror image, and the source itself), plus a probe photograph that
// differs from all six. The same source always gives the same files.
struct PhotoSet {
    std::array<std::string, 6> training;
    std::string probe;
};

// Writes the set as JPEG files named <prefix>1.jpg ... <prefix>6.jpg and <prefix>probe.jpg into
// the folder.
PhotoSet WritePhotoSet(const std::string& sourcePhoto, const std::filesystem::path& folder,
                       const std::string& prefix);
