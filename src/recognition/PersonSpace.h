#pragma once

#include <string>

#include "face/CoeffTable.h"
#include "face/EigenAnalysis.h"
#include "recognition/StoredFaces.h"

// One person's eigen space rebuilt from the stored faces: the average and five eigenfaces, the
// six faces' coefficient table on them and that table normalised per column.
struct PersonSpace {
    EigenSpace space;
    CoeffTable coeffs{};
    CoeffTable normCoeffs{};
};

// Rebuilds the person's space. False with the reason when the faces are too much alike to be
// compared (their space lacks a direction).
bool RebuildSpace(int id, const StoredFaces& faces, PersonSpace& person, std::string& problem);
