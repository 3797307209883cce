#include "recognition/FaceDots.h"

#include <cstring>

// The hot loop of recognition: one pass over the test face for all six faces, so that it is read
// once. The compiler vectorises it, for AVX2 too where the processor has it.
__attribute__((target_clones("avx2", "default"))) void SixFaceDots(const std::int16_t* testFace,
                                                                   const std::uint8_t* sixFaces,
                                                                   std::int32_t* dots) {
    static_assert(kFacesPerPerson == 6);
    const std::uint8_t* f0 = sixFaces;
    const std::uint8_t* f1 = f0 + kFacePixels;
    const std::uint8_t* f2 = f1 + kFacePixels;
    const std::uint8_t* f3 = f2 + kFacePixels;
    const std::uint8_t* f4 = f3 + kFacePixels;
    const std::uint8_t* f5 = f4 + kFacePixels;
    std::int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
    for (int p = 0; p < kFacePixels; ++p) {
        const std::int32_t t = testFace[p];
        s0 += t * f0[p];
        s1 += t * f1[p];
        s2 += t * f2[p];
        s3 += t * f3[p];
        s4 += t * f4[p];
        s5 += t * f5[p];
    }
    dots[0] = s0;
    dots[1] = s1;
    dots[2] = s2;
    dots[3] = s3;
    dots[4] = s4;
    dots[5] = s5;
}

// Four lanes per sum, each in double: the order of the additions differs from one running sum,
// not their precision, and the loop becomes vector code.
__attribute__((target_clones("avx2", "default"))) void EigenFaceDots(const float* eigenFace,
                                                                     const float* sixFaces,
                                                                     const float* average,
                                                                     double* faceDots,
                                                                     double& averageDot) {
    using Lanes = double __attribute__((vector_size(32)));
    using Floats = float __attribute__((vector_size(16)));
    static_assert(kFacesPerPerson == 6 && kFacePixels % 4 == 0);
    auto four = [](const float* at) {
        Floats values;
        std::memcpy(&values, at, sizeof values);
        return __builtin_convertvector(values, Lanes);
    };
    const float* f0 = sixFaces;
    const float* f1 = f0 + kFacePixels;
    const float* f2 = f1 + kFacePixels;
    const float* f3 = f2 + kFacePixels;
    const float* f4 = f3 + kFacePixels;
    const float* f5 = f4 + kFacePixels;
    Lanes s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, sa{};
    for (int p = 0; p < kFacePixels; p += 4) {
        const Lanes weight = four(eigenFace + p);
        s0 += four(f0 + p) * weight;
        s1 += four(f1 + p) * weight;
        s2 += four(f2 + p) * weight;
        s3 += four(f3 + p) * weight;
        s4 += four(f4 + p) * weight;
        s5 += four(f5 + p) * weight;
        sa += four(average + p) * weight;
    }
    auto total = [](const Lanes& sum) { return (sum[0] + sum[1]) + (sum[2] + sum[3]); };
    faceDots[0] = total(s0);
    faceDots[1] = total(s1);
    faceDots[2] = total(s2);
    faceDots[3] = total(s3);
    faceDots[4] = total(s4);
    faceDots[5] = total(s5);
    averageDot = total(sa);
}
