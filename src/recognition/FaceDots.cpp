#include "recognition/FaceDots.h"

#include <cstring>

// GCC adds an AVX2 clone of each loop, chosen when the program loads. clang 14 gives the chooser
// another name than the callers in other files use (they fail to link), so clang builds (the
// sanitizer and fuzz builds) have the plain loop only.
#ifdef __clang__
#define ORVANTA_AVX2_CLONE
#else
#define ORVANTA_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif

// The hot loop of recognition: one pass over the test face for all six faces, so that it is read
// once. The compiler vectorises it, for AVX2 too where the processor has it.
ORVANTA_AVX2_CLONE void SixFaceDots(const std::int16_t* testFace, const std::uint8_t* sixFaces,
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
ORVANTA_AVX2_CLONE void EigenFaceDots(const float* eigenFace, const float* sixFaces,
                                      const float* average, double* faceDots, double& averageDot) {
    using Lanes = double __attribute__((vector_size(32)));
    using Floats = float __attribute__((vector_size(16)));
    static_assert(kFacesPerPerson == 6 && kFacePixels % 4 == 0);
    const float* f0 = sixFaces;
    const float* f1 = f0 + kFacePixels;
    const float* f2 = f1 + kFacePixels;
    const float* f3 = f2 + kFacePixels;
    const float* f4 = f3 + kFacePixels;
    const float* f5 = f4 + kFacePixels;
    Lanes s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, sa{}, weight{};
    // Four floats from the address, widened.
    auto load = [](Lanes& lanes, const float* at) {
        Floats values;
        std::memcpy(&values, at, sizeof values);
        lanes = __builtin_convertvector(values, Lanes);
    };
    auto add = [&](Lanes& sum, const float* at) {
        Lanes lanes;
        load(lanes, at);
        sum += lanes * weight;
    };
    for (int p = 0; p < kFacePixels; p += 4) {
        load(weight, eigenFace + p);
        add(s0, f0 + p);
        add(s1, f1 + p);
        add(s2, f2 + p);
        add(s3, f3 + p);
        add(s4, f4 + p);
        add(s5, f5 + p);
        add(sa, average + p);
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
