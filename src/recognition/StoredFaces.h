#pragma once

#include <array>
#include <string>

#include <opencv2/core.hpp>

#include "persons/PersonStore.h"

// The six faces stored at enrolment, read back and turned grey as recognition compares them.
using StoredFaces = std::array<cv::Mat, PersonStore::kFaceCount>;

// False, with the reason, when one of the files is missing, cannot be read (not a regular file,
// too large: FileEnv::ReadFile) or is no 100 x 100 face image. The
// files are decoded as any photograph unless another decoder of the same pixels is given.
bool ReadStoredFaces(const PersonStore& store, int id, StoredFaces& faces, std::string& problem,
                     PersonStore::Decoder decode = DecodePhoto);
