#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face/CoeffTable.h"
#include "persons/FileStamp.h"
#include "recognition/FaceDots.h"
#include "recognition/MatchScore.h"
#include "recognition/PersonSpace.h"
#include "recognition/SharedBytes.h"

// What recognition keeps of one person between runs: the six stored grey faces and what depends
// on them alone. A test face's coefficients on the person's eigenfaces are linear in the test
// face, and each eigenface is a combination of the six faces, so comparing a test face costs six
// dot products with the faces and a few operations on the kept numbers:
//
//     coefficient e = sum over f of weights[e][f] * (test face . face f) - offsets[e]
//
// which is the rebuilt eigenface e's projection of the test face around the average.
struct GalleryEntry {
    int id = 0;
    // The six colour-face files the entry was built from, face 0 first.
    std::array<FileStamp, kFacesPerPerson> stamps{};
    // Why the person cannot be compared, the rebuild's reason; empty when it can. The numbers
    // below are kept only for persons that can.
    std::string skipped;
    // kFacesPerPerson faces of kFacePixels, face 0 first: the entry's own, or those of the mapped
    // cache file it was read from (never changed in place, so the mapping stays valid).
    SharedBytes faces;
    std::array<std::array<double, kFacesPerPerson>, kCoeffColumns> weights{};
    std::array<double, kCoeffColumns> offsets{};
    CoeffTable coeffs{};      // the six faces' coefficients, as the rebuild computes them
    CoeffTable normCoeffs{};  // the same, normalised per column
};

// The entry of a person from the six stored grey faces (stamps left to the caller). When the
// rebuild refuses the faces, the entry carries its reason in `skipped`.
GalleryEntry MakeEntry(int id, const StoredFaces& faces);

// A test face (100 x 100, 8-bit grey) prepared once for comparison with many entries.
class PreparedFace {
public:
    explicit PreparedFace(const cv::Mat& testFace);
    const std::int16_t* Pixels() const { return m_pixels.data(); }

private:
    std::vector<std::int16_t> m_pixels;
};

// The person's score for the test face, as the rebuild computes it; the entry must not be
// skipped. Safe to call from several threads at once.
double ScoreEntry(const GalleryEntry& entry, const PreparedFace& face);

// The test face's coefficients on the person's eigenfaces, before normalisation.
ProbeCoeffs EntryCoefficients(const GalleryEntry& entry, const PreparedFace& face);
