// Matching one test face against galleries of 1, 4, 16 and 64 persons. Each person's eigen space
// is rebuilt from the stored faces on every run, so the time should grow linearly with the
// persons. Counter vs_1_person: time per run over that of the 1-person gallery measured in the
// same process (about 4, 16 and 64 when linear).
#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include "common/PhotoSet.h"
#include "common/TempDir.h"
#include "db/DbTextBuffer.h"
#include "face/FileLocations.h"
#include "face/facetrain.h"
#include "platform/MessageBox.h"
#include "recognition/RecognizeEngine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A working folder with one enrolled person; more persons are copies of that one, rows and files,
// so that every person costs the same.
class Gallery {
public:
    Gallery() {
        m_cascade = (m_dir.Path() / kCascadeFileName).string();
        fs::copy_file(ORVANTA_CASCADE, m_cascade);
        const PhotoSet set = WritePhotoSet(TestData("grace_hopper.jpg"), m_dir.Path(), "grace");
        m_probe = set.probe;
        CFaceTrain trainer(m_cascade);
        if (!trainer.LoadFaces(set.training)) return;
        trainer.Train(trainer.m_faces);
        m_persons = trainer.SaveTraining("Grace", "", "", "");
    }

    const std::string& Cascade() const { return m_cascade; }
    const std::string& Probe() const { return m_probe; }
    int Persons() const { return m_persons; }

    // Adds copies of person 1 up to the given number of persons.
    void GrowTo(int persons, DbConnection& db) {
        const fs::path images = m_dir.Path() / "images";
        DbTextBuffer sql;
        for (; m_persons < persons; ++m_persons) {
            const std::string id = std::to_string(m_persons + 1);
            db.RunStatement(
                sql.Format("insert into facedata select %d,threshold,name,address,"
                           "occupation,otherinfo from facedata where id = 1;",
                           m_persons + 1));
            for (const char* rest : {"img0", "img1", "img2", "img3", "img4", "img5", "img"})
                fs::copy_file(images / ("1" + std::string(rest) + ".jpg"),
                              images / (id + rest + ".jpg"));
        }
    }

private:
    TempDir m_dir;
    std::string m_cascade, m_probe;
    int m_persons = 0;
};

double g_onePersonSeconds = 0;

void BM_MatchFace(benchmark::State& state) {
    SetMessageBoxHandler([](const std::string&) {});
    static Gallery gallery;
    const int persons = static_cast<int>(state.range(0));
    if (gallery.Persons() == 0 || gallery.Persons() > persons) {
        state.SkipWithError("cannot enrol the gallery, or the sizes are not in growing order");
        return;
    }
    CRecognizeEngine engine;
    engine.SetupPaths(gallery.Cascade());
    engine.OpenDatabase();
    gallery.GrowTo(persons, engine.m_db);
    cv::Mat picture = CRecognizeEngine::ScaleImage(cv::imread(gallery.Probe())).clone();
    const cv::Mat face = engine.DetectFace(picture);
    if (face.empty()) {
        state.SkipWithError("no face in the probe");
        return;
    }

    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(engine.MatchFace(face).bestId);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    if (persons == 1) g_onePersonSeconds = perRun;
    if (g_onePersonSeconds > 0) state.counters["vs_1_person"] = perRun / g_onePersonSeconds;
}

}  // namespace

// In growing order: the gallery only grows.
BENCHMARK(BM_MatchFace)
    ->ArgName("persons")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
