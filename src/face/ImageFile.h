#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// The largest photograph decoded, in pixels: 300 million (for example 20,000 × 15,000, 900 MB
// in 8-bit colour). The largest camera pictures have about 200 million (phones with a
// 200-megapixel sensor), most have 12 to 50 million. A picture whose header claims more is
// refused before anything is allocated for it.
inline constexpr std::uint64_t kMaxPhotoPixels = 300'000'000;

// The largest photograph file read, in bytes: four for each of kMaxPhotoPixels, as in the widest
// uncompressed 8-bit layouts (32-bit BMP, RGBA TIFF). Compressed formats need far less. A stored
// image is never larger: the largest is a person's photograph, saved again as JPEG at its size.
inline constexpr std::uint64_t kMaxPhotoBytes = 4 * kMaxPhotoPixels;

// Writes an image file, its format chosen by the name's ending. False when it could not be
// written, whether OpenCV reports that or throws.
bool WriteImageFile(const std::string& path, const cv::Mat& image);

// Encodes an image as OpenCV's imencode does, to the same bytes, the format chosen by the ending
// (".jpg"). An 8-bit grey or colour JPEG, as every stored image is, is written with libjpeg
// itself; anything else through the codecs module. False, and `bytes` empty, when it could not
// be encoded.
bool EncodeImage(const std::string& ending, const cv::Mat& image,
                 std::vector<unsigned char>& bytes);

// Decodes a photograph held in memory into 8-bit colour, through OpenCV in the codecs module.
// Empty, meaning unreadable, when a JPEG's or PNG's header claims more than kMaxPhotoPixels, when a
// JPEG's image data is missing or damaged (a truncated file, which libjpeg would otherwise fill
// with grey), or when a decoder fails or throws. Other formats that OpenCV reads are decoded under
// OpenCV's own pixel cap.
cv::Mat DecodePhoto(const std::vector<unsigned char>& bytes);

// The same pixels and refusals as DecodePhoto, for the photographs the operator names and the
// images the program stores: a JPEG of the usual layout is checked and decoded in one pass rather
// than two, and a PNG that no eXIf chunk may turn is decoded by libpng itself, so that neither
// loads the codecs module (CodecsModule.h).
cv::Mat DecodeStoredImage(const std::vector<unsigned char>& bytes);

// Reads a photograph's bytes (ReadRegularFile, at most kMaxPhotoBytes) and decodes them with
// DecodeStoredImage. Empty when the file cannot be read or decoded; `problem` then says why: the
// file's error ("not a regular file", "No such file or directory", ...), "empty file" or
// "cannot be decoded (not a picture, damaged or truncated)". Every photograph the operator names
// is read here; stored images are read by the person store (PersonStore::ReadImage).
cv::Mat ReadPhoto(const std::string& path, std::string& problem);
// The same, when the reason is not shown.
cv::Mat ReadPhoto(const std::string& path);
