#include "recognition/FaceDots.h"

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
