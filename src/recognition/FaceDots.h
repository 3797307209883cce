#pragma once

#include <cstdint>

#include "face/FaceFormat.h"

// The dot products of one test face (its 8-bit pixels widened to 16 bits) with six stored 8-bit
// faces that follow one another in memory. Exact: every sum fits in 32 bits.
void SixFaceDots(const std::int16_t* testFace, const std::uint8_t* sixFaces, std::int32_t* dots);

// For one eigenface (kFacePixels floats): its dot products with six faces that follow one another
// in memory and with the average face, all floats, summed in double.
void EigenFaceDots(const float* eigenFace, const float* sixFaces, const float* average,
                   double* faceDots, double& averageDot);
