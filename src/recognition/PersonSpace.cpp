/*
 * Builds what a test face is scored in from one person's stored faces; on false, person holds the
 * new space but its tables are left untouched.
 */
#include "recognition/PersonSpace.h"

bool RebuildSpace(int id, const StoredFaces& faces, PersonSpace& person, std::string& problem) {
    person.space = CalcEigenSpace(faces, kCoeffColumns);
    if (TooMuchAlike(person.space)) {
        problem = "the six stored faces of person " + std::to_string(id) +
                  " are too much alike to compare";
        return false;
    }
    person.coeffs = DecomposeFaces(faces, person.space);
    person.normCoeffs = NormaliseColumns(person.coeffs);
    return true;
}
