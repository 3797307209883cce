// Deterministic detection (raw candidates sorted into scan order, then grouped) against the
// detector's own multi-threaded call on the same picture, and against a single-threaded call,
// the fallback it avoids. Counters: vs_detector and single_thread_vs_detector are time ratios
// over the detector's multi-threaded call; the benchmark's own time is the deterministic one.
// (The trainer's Load of six photos at once against one at a time is measured by orvanta-bench.)
// Then the reading of an 800 x 600 JPEG photo against the check-then-decode it replaced:
// vs_check_then_decode is the ratio of their times. Last, the enrolment's choice of six frames from
// a 10 s video (25 frames a second, 640 x 480, MJPG) of one person moving: the benchmark's time
// is the whole capture; decoding counts the video's decoding alone, after_decoding the rest.
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <opencv2/videoio.hpp>

#include "face/CaptureFaces.h"
#include "face/FaceDetector.h"
#include "face/FaceFormat.h"
#include "face/FaceSearch.h"
#include "face/ImageFile.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double Seconds(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_DeterministicDetection(benchmark::State& state) {
    const cv::Mat photo = cv::imread(ORVANTA_TEST_DATA "/astronaut.png", cv::IMREAD_COLOR);
    cv::Mat picture;
    cv::resize(photo, picture, cv::Size(state.range(0), state.range(1)), 0, 0, cv::INTER_LINEAR);
    FaceDetector detector;
    cv::CascadeClassifier cascade(ORVANTA_CASCADE);
    if (!detector.LoadCascade(ORVANTA_CASCADE) || cascade.empty() || picture.empty()) {
        state.SkipWithError("cannot load the cascade or the photo");
        return;
    }
    const int threads = cv::getNumThreads();
    double deterministic = 0, multiThreaded = 0, singleThreaded = 0;
    std::vector<cv::Rect> faces;
    for (auto _ : state) {
        const double seconds = Seconds([&] { faces = detector.FindFaces(picture); });
        benchmark::DoNotOptimize(faces.data());
        state.SetIterationTime(seconds);
        deterministic += seconds;
        multiThreaded += Seconds([&] {
            cascade.detectMultiScale(picture, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                                     cv::Size(40, 40));
        });
        cv::setNumThreads(1);
        singleThreaded += Seconds([&] {
            cascade.detectMultiScale(picture, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                                     cv::Size(40, 40));
        });
        cv::setNumThreads(threads);
    }
    state.counters["vs_detector"] = deterministic / multiThreaded;
    state.counters["single_thread_vs_detector"] = singleThreaded / multiThreaded;
    state.counters["threads"] = threads;
}

BENCHMARK(BM_DeterministicDetection)
    ->ArgNames({"width", "height"})
    ->Args({320, 240})
    ->Args({512, 512})
    ->Args({640, 480})
    ->Args({800, 600})
    ->Args({1024, 768})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReadPhoto(benchmark::State& state) {
    // The portrait on an 800 x 600 canvas, as the trainer's photos are.
    const cv::Mat photo = cv::imread(ORVANTA_TEST_DATA "/grace_hopper.jpg", cv::IMREAD_COLOR);
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("detection-bench-" + std::to_string(getpid()) + ".jpg");
    cv::Mat picture(600, 800, CV_8UC3, cv::Scalar::all(128));
    if (!photo.empty()) {
        const cv::Rect part(0, 0, std::min(photo.cols, 800), std::min(photo.rows, 600));
        photo(part).copyTo(picture(part));
    }
    if (photo.empty() || !WriteImageFile(path.string(), picture)) {
        state.SkipWithError("cannot make the photo");
        return;
    }
    double read = 0, checkThenDecode = 0;
    for (auto _ : state) {
        cv::Mat decoded;
        const double seconds = Seconds([&] { decoded = ReadPhoto(path.string()); });
        state.SetIterationTime(seconds);
        read += seconds;
        cv::Mat checked;
        checkThenDecode += Seconds([&] {
            std::ifstream file(path, std::ios::binary);
            checked = DecodePhoto(std::vector<unsigned char>(std::istreambuf_iterator<char>(file),
                                                             std::istreambuf_iterator<char>()));
        });
        if (decoded.empty() || cv::norm(decoded, checked, cv::NORM_INF) != 0)
            state.SkipWithError("pixels differ");
    }
    std::filesystem::remove(path);
    state.counters["vs_check_then_decode"] = read / checkThenDecode;
}

BENCHMARK(BM_ReadPhoto)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VideoEnrolmentFrames(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("orvanta-bench-" + std::to_string(getpid()) + ".avi");
    const cv::Mat photo = cv::imread(ORVANTA_TEST_DATA "/grace_hopper.jpg", cv::IMREAD_COLOR);
    {
        constexpr int kFrames = 250;
        cv::VideoWriter writer(path.string(), cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(640, 480));
        for (int n = 0; n < kFrames && writer.isOpened() && !photo.empty(); ++n) {
            const double t = double(n) / (kFrames - 1);
            cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)), scaled;
            cv::resize(photo, scaled, cv::Size(), 0.62 + 0.12 * t, 0.62 + 0.12 * t, cv::INTER_AREA);
            const cv::Point at(int(20 + 260 * t), int(30 - 20 * t));
            const cv::Rect place = cv::Rect(at, scaled.size()) & cv::Rect(0, 0, 640, 480);
            scaled(cv::Rect(place.tl() - at, place.size())).copyTo(frame(place));
            writer.write(frame);
        }
    }
    FaceSearch search;
    if (!search.Load(FaceDetector::ReadCascadeFile(ORVANTA_CASCADE))) {
        state.SkipWithError("cannot load the cascade or make the video");
        return;
    }
    double total = 0, decoding = 0;
    for (auto _ : state) {
        decoding += Seconds([&] {
            cv::VideoCapture capture(path.string(), cv::CAP_FFMPEG);
            for (cv::Mat frame; capture.read(frame);) benchmark::DoNotOptimize(frame.data);
        });
        CapturedFrames captured;
        const double seconds = Seconds([&] {
            CaptureSource source = CaptureSource::VideoFile(path.string());
            if (source.Open().empty()) captured = CaptureEnrolmentFrames(source, search);
        });
        state.SetIterationTime(seconds);
        total += seconds;
        if (captured.frames.size() != kFacesPerPerson)
            state.SkipWithError(("no six frames: " + captured.problem).c_str());
    }
    std::filesystem::remove(path);
    state.counters["decoding_s"] = decoding / state.iterations();
    state.counters["after_decoding_s"] = (total - decoding) / state.iterations();
}

BENCHMARK(BM_VideoEnrolmentFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
