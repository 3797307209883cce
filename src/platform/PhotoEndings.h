#pragma once

#include <array>
#include <string_view>

// A file name ending of a photo format that OpenCV's decoders in this build read (and so
// ReadPhoto), in lower case. The common ones are the everyday photo formats, which enrol-folder
// takes from a person's folder; the file dialog offers them all.
struct PhotoEnding {
    std::string_view ending;
    bool common;
};

inline constexpr std::array kPhotoEndings = {
    PhotoEnding{".jpg", true},  PhotoEnding{".jpeg", true}, PhotoEnding{".jpe", false},
    PhotoEnding{".png", true},  PhotoEnding{".bmp", true},  PhotoEnding{".dib", false},
    PhotoEnding{".tif", true},  PhotoEnding{".tiff", true}, PhotoEnding{".webp", true},
    PhotoEnding{".pbm", false}, PhotoEnding{".pgm", true},  PhotoEnding{".ppm", true},
    PhotoEnding{".pnm", true},  PhotoEnding{".pxm", false}, PhotoEnding{".sr", false},
    PhotoEnding{".ras", false}, PhotoEnding{".jp2", false}, PhotoEnding{".hdr", false},
    PhotoEnding{".pic", false}, PhotoEnding{".pfm", false}, PhotoEnding{".exr", false}};
