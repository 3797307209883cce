#include "face/CodecsModule.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/TempDir.h"
#include "face/ImageFile.h"

namespace {

bool CodecsLoaded() {
    void* module = dlopen("liborvanta_codecs.so", RTLD_NOW | RTLD_NOLOAD);
    if (module) dlclose(module);
    return module != nullptr;
}

// The usual photographs, JPEG and PNG, decode without the codecs module, so that the programs
// read them without loading its libraries; another format loads it and decodes as OpenCV does.
// In a process of its own, which no earlier test has made load the module.
TEST(CodecsModule, LoadedOnlyForAFormatOtherThanJpegAndPng) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool usualDecoded = !ReadPhoto(TestData("grace_hopper.jpg")).empty() &&
                                      !ReadPhoto(TestData("astronaut.png")).empty();
            const bool loadedForUsual = CodecsLoaded();
            std::vector<unsigned char> bmp;
            cv::imencode(".bmp", cv::imread(TestData("fruits.jpg")), bmp);
            const cv::Mat decoded = DecodeStoredImage(bmp);
            const bool same =
                !decoded.empty() &&
                cv::norm(decoded, cv::imdecode(bmp, cv::IMREAD_COLOR), cv::NORM_INF) == 0.0;
            std::exit(usualDecoded && !loadedForUsual && same && CodecsLoaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
