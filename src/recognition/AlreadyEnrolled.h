#pragma once

#include <span>

#include <opencv2/core.hpp>

#include "face/FileLocations.h"

// The enrolled person whose stored faces a new person's faces already match, by the lbp method's
// own decision: each of the new faces is matched against the gallery in the working folder as a
// test face would be, and a person named for most of them (more than half) is the one. The same
// person enrolled twice, or a look-alike, is found this way before it is stored; a stranger's
// faces are turned away as a stranger's photo is. Returns 0 when nobody is matched so, or when
// there is nothing to match against (no face.db or no persons yet). At most the six faces are
// matched, fewer once the answer is known.
//
//     if (const int id = AlreadyEnrolledAs(locations, g_colourFaces)) { /* ask, warn or skip */ }
//
// The faces are 100 x 100, colour (as stored) or grey. A database failure leaves as DbException.
int AlreadyEnrolledAs(const FileLocations& locations, std::span<const cv::Mat> faces);
