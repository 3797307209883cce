// orvanta-bench: how fast recognition is over galleries of growing size, and that the fast path
// gives the rebuild's answers. Each gallery is made up in a temporary folder, or once in --data DIR
// (DIR/N, kept there and checked when used again), then, in this one process, for each probe:
//
//   rebuild   the reference rebuild of every person's eigen space, on one thread
//   cold      the fast path with nothing kept: no cache file, a fresh process's memory
//   file      the fast path with the cache file but a fresh process's memory, face.db and the
//             cache dropped from the page cache where the system allows
//   warm      the fast path with everything kept in memory
//   sixdot    the six dot products per person alone, on all cores: the bound for warm
//
// then once the first recognition after one enrolment (the person is deleted after), and the
// same cold, file, warm and enrolment for the lbp method beside the eigen method's figures, its
// results checked against reading every person's files one after another.
//
// Scores of the fast path are compared with the rebuild's for every person and probe. At large
// galleries the rebuild is timed on a sample of persons and scaled to the gallery (marked *);
// its scores are still computed for every person, on all cores.
#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "SyntheticGallery.h"
#include "face/FaceDetector.h"
#include "face/FaceFormat.h"
#include "face/FaceTrain.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"
#include "recognition/AlreadyEnrolled.h"
#include "recognition/FaceDots.h"
#include "recognition/Gallery.h"
#include "recognition/LbpDecision.h"
#include "recognition/LbpGallery.h"
#include "recognition/LbpMatcher.h"
#include "recognition/ParallelFor.h"
#include "recognition/RecognizeEngine.h"
#include "recognition/ReferenceMatch.h"
#include "recognition/StoredFaces.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Bytes allocated and not yet freed, over all of malloc's arenas: what the kept data holds,
// which the worker threads' arenas do not blur as they blur resident memory.
double HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Everything of the cache under its path: the file, or a folder of files, and any companion file
// whose name begins with its name, whatever form the cache takes.
std::vector<fs::path> CacheParts(const fs::path& cachePath) {
    std::vector<fs::path> parts;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(cachePath.parent_path(), error)) {
        if (!entry.path().filename().string().starts_with(cachePath.filename().string())) continue;
        if (entry.is_directory()) {
            for (const fs::directory_entry& inner : fs::recursive_directory_iterator(entry.path()))
                if (inner.is_regular_file()) parts.push_back(inner.path());
        } else {
            parts.push_back(entry.path());
        }
    }
    return parts;
}

void RemoveCache(const fs::path& cachePath) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(cachePath.parent_path(), error))
        if (entry.path().filename().string().starts_with(cachePath.filename().string()))
            fs::remove_all(entry.path());
}

double CacheBytes(const fs::path& cachePath) {
    double bytes = 0;
    for (const fs::path& part : CacheParts(cachePath))
        bytes += static_cast<double>(fs::file_size(part));
    return bytes;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk; false
// when the system keeps them.
bool EvictFromPageCache(const fs::path& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool evicted =
        fdatasync(file) == 0 && posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(file);
    return evicted;
}

// What a fresh process reads before it has the gallery: face.db and the cache.
bool EvictStoreFromPageCache(const fs::path& dbPath, const fs::path& cachePath) {
    bool evicted = EvictFromPageCache(dbPath);
    for (const fs::path& part : CacheParts(cachePath))
        evicted = EvictFromPageCache(part) && evicted;
    return evicted;
}

struct Options {
    std::vector<int> grid{10, 30, 100, 300, 1000, 3000, 10000};
    int max = 100000;
    int probes = 3;
    int rebuildSample = 1000;  // the rebuild is timed on at most this many persons
    std::string data;
    std::string csv = "recognition-speed.csv";
    bool load = true;
    bool lbp = true;
};

void Usage() {
    std::cerr
        << "usage: orvanta-bench [--max N] [--grid N,N,...] [--probes P] [--rebuild-sample K]\n"
           "                     [--data DIR] [--csv FILE] [--no-load] [--no-lbp]\n";
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--no-load") {
            options.load = false;
        } else if (option == "--no-lbp") {
            options.lbp = false;
        } else if (hasValue && option == "--max") {
            options.max = std::stoi(argv[++i]);
        } else if (hasValue && option == "--probes") {
            options.probes = std::max(1, std::stoi(argv[++i]));
        } else if (hasValue && option == "--rebuild-sample") {
            options.rebuildSample = std::max(1, std::stoi(argv[++i]));
        } else if (hasValue && option == "--data") {
            options.data = argv[++i];
        } else if (hasValue && option == "--csv") {
            options.csv = argv[++i];
        } else if (hasValue && option == "--grid") {
            options.grid.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) options.grid.push_back(std::stoi(n));
        } else {
            return std::nullopt;
        }
    }
    std::erase_if(options.grid, [&](int n) { return n < 1 || n > options.max; });
    return options;
}

// One gallery's figures.
struct Row {
    int persons = 0;
    double rebuildMs = 0;
    bool rebuildScaled = false;
    double coldMs = 0, fileMs = 0, warmMs = 0, sixDotMs = 0;
    double enrolMs = 0;    // the first recognition after one enrolment
    bool fileCold = true;  // the cache file came from the disk, not the page cache
    double cacheBytes = 0;
    double maxScoreDifference = 0;
    int winnersCompared = 0, winnersEqual = 0;
    // Every probe whose winner is the rebuild's, the close ones included: where the best two are
    // within rounding, either may win without a fault, so this is shown, not required.
    int winnersSame = 0, probes = 0;
    double bytesPerPerson = 0;
    bool ok = true;
};

// Every person through one of the one-person-at-a-time ways (ReferenceMatch.h), on all cores:
// one connection per slice of the ids, the results in id order.
template <typename OneAtATime>
auto InSlices(const std::string& cascade, const std::vector<int>& ids, OneAtATime oneAtATime) {
    std::vector<typename std::invoke_result_t<OneAtATime, const PersonStore&,
                                              const std::vector<int>&>::value_type>
        persons(ids.size());
    const int slices = UsableCores();
    ParallelFor(
        static_cast<size_t>(slices),
        [&](size_t slice) {
            CRecognizeEngine engine;
            engine.SetupPaths(cascade);
            engine.OpenProblem();
            std::vector<int> mine;
            for (size_t i = slice; i < ids.size(); i += slices) mine.push_back(ids[i]);
            const auto found = oneAtATime(PersonStore(engine.m_db, engine.m_imagesPath), mine);
            for (size_t k = 0; k < found.size(); ++k) persons[slice + k * slices] = found[k];
        },
        nullptr);
    return persons;
}

// The rebuild's scores of every person for the face.
std::vector<MatchResult::Person> ReferenceScores(const std::string& cascade,
                                                 const std::vector<int>& ids, const cv::Mat& face) {
    return InSlices(cascade, ids, [&](const PersonStore& store, const std::vector<int>& mine) {
        return ScoreReference(store, face, mine);
    });
}

// The winner by the rebuild's rule, and whether the best two scores are far enough apart for
// rounding not to decide.
int ReferenceWinner(const std::vector<MatchResult::Person>& persons, bool& clear) {
    double best = kNoMatchScore, second = kNoMatchScore;
    int winner = 0;
    for (const MatchResult::Person& person : persons) {
        if (!person.skipped.empty()) continue;
        if (person.score < best) {
            second = best;
            best = person.score;
            winner = person.id;
        } else if (person.score < second) {
            second = person.score;
        }
    }
    clear = second - best > 1e-3;
    return winner;
}

// The first recognition after one more person is enrolled (the kept data and the cache brought up
// to date for that person), in ms; the person is then deleted and recognition run again, which
// leaves the gallery, its kept data and its cache as they were. False in `ok` unless exactly that
// one person was read from its files.
double TimeEnrolment(CRecognizeEngine& engine, const SyntheticGallery& made, const cv::Mat& probe,
                     bool& ok) {
    PersonStore store(engine.m_db, engine.m_imagesPath);
    const int id = store.PersonIds().back() + 1;
    engine.FindBestMatch(probe);
    made.Enrol(store, id);
    const auto start = Clock::now();
    const MatchResult enrolled = engine.FindBestMatch(probe);
    const double ms = MsSince(start);
    if (enrolled.rebuilt != 1) ok = false;
    store.DeletePerson(id);
    engine.FindBestMatch(probe);
    return ms;
}

Row Measure(const std::string& cascade, const SyntheticGallery& made,
            const std::vector<cv::Mat>& heldOut, const Options& options) {
    Row row;
    CRecognizeEngine engine;
    engine.SetupPaths(cascade);
    if (!engine.OpenProblem().empty()) throw std::runtime_error("no gallery in " + cascade);
    PersonStore store(engine.m_db, engine.m_imagesPath);
    const std::vector<int> ids = store.PersonIds();
    row.persons = static_cast<int>(ids.size());
    if (ids.empty()) throw std::runtime_error("nobody enrolled in " + cascade);

    // And a strong match: the sixth stored face of a person in the middle, as the rebuild reads it.
    std::vector<cv::Mat> probes = heldOut;
    cv::Mat stored;
    cv::cvtColor(ReadPhoto(store.ColourFacePath(ids[ids.size() / 2], kFacesPerPerson - 1)), stored,
                 cv::COLOR_BGR2GRAY);
    probes.push_back(stored);

    // The rebuild on one thread: OpenCV's own threads are switched off too.
    {
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        std::vector<int> sample;
        const size_t step = std::max<size_t>(1, ids.size() / options.rebuildSample);
        for (size_t i = 0; i < ids.size(); i += step) sample.push_back(ids[i]);
        row.rebuildScaled = sample.size() < ids.size();
        for (const cv::Mat& probe : probes) {
            const auto start = Clock::now();
            if (row.rebuildScaled) {
                ScoreReference(store, probe, sample);
            } else {
                FindBestMatchReference(store, probe);
            }
            row.rebuildMs += MsSince(start) * static_cast<double>(ids.size()) /
                             static_cast<double>(sample.size()) / probes.size();
        }
        cv::setNumThreads(threads);
    }

    std::vector<std::vector<MatchResult::Person>> reference;
    for (const cv::Mat& probe : probes) reference.push_back(ReferenceScores(cascade, ids, probe));

    auto check = [&](const MatchResult& result, size_t p) {
        const std::vector<MatchResult::Person>& expected = reference[p];
        if (result.persons.size() != expected.size()) {
            row.ok = false;
            return;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (result.persons[i].id != expected[i].id ||
                result.persons[i].skipped != expected[i].skipped) {
                row.ok = false;
            } else if (expected[i].skipped.empty()) {
                row.maxScoreDifference = std::max(
                    row.maxScoreDifference, std::fabs(result.persons[i].score - expected[i].score));
            }
        }
    };

    const fs::path cacheFile = engine.m_cachePath;
    for (size_t p = 0; p < probes.size(); ++p) {
        RemoveCache(cacheFile);
        ForgetSharedGallery();
        malloc_trim(0);
        const double base = HeapBytesInUse();
        auto start = Clock::now();
        const MatchResult cold = engine.FindBestMatch(probes[p]);
        row.coldMs += MsSince(start) / probes.size();
        check(cold, p);
        row.cacheBytes = CacheBytes(cacheFile);

        ForgetSharedGallery();
        malloc_trim(0);
        row.fileCold = EvictStoreFromPageCache(engine.m_dbPath, cacheFile) && row.fileCold;
        start = Clock::now();
        const MatchResult fromFile = engine.FindBestMatch(probes[p]);
        row.fileMs += MsSince(start) / probes.size();
        check(fromFile, p);
        if (fromFile.rebuilt != 0) row.ok = false;

        start = Clock::now();
        const MatchResult warm = engine.FindBestMatch(probes[p]);
        row.warmMs += MsSince(start) / probes.size();
        check(warm, p);
        row.bytesPerPerson = (HeapBytesInUse() - base) / static_cast<double>(ids.size());

        bool clear = false;
        const int winner = ReferenceWinner(reference[p], clear);
        const bool same =
            warm.bestId == winner && cold.bestId == winner && fromFile.bestId == winner;
        ++row.probes;
        if (same) ++row.winnersSame;
        if (clear) {
            ++row.winnersCompared;
            if (same) ++row.winnersEqual;
        }

        // The bound: the six dot products of every kept person, nothing else.
        const std::vector<std::shared_ptr<const GalleryEntry>> entries =
            SharedGallery(IdentifyStore(engine.m_dbPath, engine.m_imagesPath))->Entries();
        const PreparedFace face(probes[p]);
        std::vector<std::array<std::int32_t, kFacesPerPerson>> dots(entries.size());
        start = Clock::now();
        ParallelFor(
            entries.size(),
            [&](size_t i) {
                if (entries[i]->skipped.empty())
                    SixFaceDots(face.Pixels(), entries[i]->faces.data(), dots[i].data());
            },
            nullptr);
        row.sixDotMs += MsSince(start) / probes.size();
    }
    row.enrolMs = TimeEnrolment(engine, made, probes.back(), row.ok);
    if (row.maxScoreDifference > 1e-4 || row.winnersEqual != row.winnersCompared) row.ok = false;
    return row;
}

// One gallery's figures for the lbp method.
struct LbpRow {
    int persons = 0;
    double coldMs = 0, fileMs = 0, warmMs = 0;
    double enrolMs = 0;  // the first recognition after one enrolment
    bool fileCold = true;
    double cacheBytes = 0;
    double maxScoreDifference = 0;
    int winnersEqual = 0, probes = 0;
    double bytesPerPerson = 0;       // the lbp data kept, beyond the gallery's entries
    double fitMs = 0, fitCpuMs = 0;  // the gallery's decision fitted alone, wall and processor
    double refitMs = 0;              // fitted again after one enrolment, wall
    double enrolAgainMs = 0;         // the first recognition after a second enrolment
    double duplicateFileMs = 0, duplicateWarmMs = 0;  // the enrolment's duplicate check
    bool ok = true;
};

// Processor time of the whole process so far, every thread's.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The decision fitted by itself on the gallery's lbp data, wall and processor time; and fitted
// again from the kept sample distances after one enrolment (the last person), wall time.
void MeasureFit(const PersonStore& store, const std::vector<int>& ids, LbpRow& row) {
    std::vector<std::shared_ptr<const LbpPerson>> persons(ids.size());
    ParallelFor(
        ids.size(),
        [&](std::size_t i) {
            StoredFaces faces;
            std::string problem;
            if (ReadStoredFaces(store, ids[i], faces, problem))
                persons[i] = std::make_shared<const LbpPerson>(LbpMatcher::Person(faces));
        },
        nullptr);
    std::vector<int> comparedIds;
    std::vector<std::shared_ptr<const LbpPerson>> kept;
    std::vector<const LbpPerson*> compared;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (persons[i]) {
            comparedIds.push_back(ids[i]);
            kept.push_back(persons[i]);
            compared.push_back(persons[i].get());
        }
    const double cpu = CpuMs();
    const auto start = Clock::now();
    FitLbpDecision(comparedIds, compared);
    row.fitMs = MsSince(start);
    row.fitCpuMs = CpuMs() - cpu;

    if (kept.size() < 2) return;
    LbpSampleDistances distances;
    distances.Scores(std::span(comparedIds).first(kept.size() - 1),
                     std::span(kept).first(kept.size() - 1));
    const auto refit = Clock::now();
    LbpDecision::FromSampleScores(distances.Scores(comparedIds, kept));
    row.refitMs = MsSince(refit);
}

// The lbp method's result the one-at-a-time way, on all cores: one engine per slice of persons.
MatchResult LbpReference(const std::string& cascade, const std::vector<int>& ids,
                         const cv::Mat& face) {
    const LbpProbe probe = LbpMatcher::Probe(face);
    const std::vector<LbpCompared> compared =
        InSlices(cascade, ids, [&](const PersonStore& store, const std::vector<int>& mine) {
            return LbpDistancesReference(store, probe.face, mine);
        });
    CRecognizeEngine engine;
    engine.SetupPaths(cascade);
    engine.OpenProblem();
    MatchResult result;
    RankLbpReference(PersonStore(engine.m_db, engine.m_imagesPath), probe, compared, result);
    return result;
}

// The lbp method cold, from the cache file and warm, as Measure does for the eigen method.
LbpRow MeasureLbp(const std::string& cascade, const SyntheticGallery& made,
                  const std::vector<cv::Mat>& heldOut) {
    LbpRow row;
    CRecognizeEngine engine;
    engine.SetupPaths(cascade);
    if (!engine.OpenProblem().empty()) throw std::runtime_error("no gallery in " + cascade);
    engine.m_method = MatchMethod::Lbp;
    PersonStore store(engine.m_db, engine.m_imagesPath);
    const std::vector<int> ids = store.PersonIds();
    row.persons = static_cast<int>(ids.size());

    // And a stored face of a person in the middle, which that person matches at distance 0.
    std::vector<cv::Mat> probes = heldOut;
    cv::Mat stored;
    cv::cvtColor(ReadPhoto(store.ColourFacePath(ids[ids.size() / 2], kFacesPerPerson - 1)), stored,
                 cv::COLOR_BGR2GRAY);
    probes.push_back(stored);
    row.probes = static_cast<int>(probes.size());

    auto check = [&](const MatchResult& result, const MatchResult& expected) {
        if (result.persons.size() != expected.persons.size()) {
            row.ok = false;
            return;
        }
        for (size_t i = 0; i < expected.persons.size(); ++i) {
            const MatchResult::Person& got = result.persons[i];
            const MatchResult::Person& want = expected.persons[i];
            if (got.id != want.id || got.skipped != want.skipped) row.ok = false;
            row.maxScoreDifference =
                std::max(row.maxScoreDifference, std::fabs(got.score - want.score));
        }
        if (result.bestId != expected.bestId) row.ok = false;
    };
    auto forget = [] {
        ForgetSharedGallery();
        ForgetSharedLbpGallery();
        malloc_trim(0);
    };

    const fs::path cacheFile = engine.m_cachePath;
    for (size_t p = 0; p < probes.size(); ++p) {
        const MatchResult expected = LbpReference(cascade, ids, probes[p]);
        RemoveCache(cacheFile);
        forget();
        auto start = Clock::now();
        const MatchResult cold = engine.FindBestMatch(probes[p]);
        row.coldMs += MsSince(start) / probes.size();
        check(cold, expected);
        row.cacheBytes = CacheBytes(cacheFile);

        forget();
        row.fileCold = EvictStoreFromPageCache(engine.m_dbPath, cacheFile) && row.fileCold;
        start = Clock::now();
        const MatchResult fromFile = engine.FindBestMatch(probes[p]);
        row.fileMs += MsSince(start) / probes.size();
        check(fromFile, expected);
        if (fromFile.rebuilt != 0) row.ok = false;

        if (p == 0) {
            // The lbp data alone, computed again on the kept gallery: counted as the heap bytes
            // in use, which the threads' arenas do not blur as they blur resident memory.
            ForgetSharedLbpGallery();
            const double base = HeapBytesInUse();
            check(engine.FindBestMatch(probes[p]), expected);
            row.bytesPerPerson = (HeapBytesInUse() - base) / static_cast<double>(ids.size());
        }

        start = Clock::now();
        const MatchResult warm = engine.FindBestMatch(probes[p]);
        row.warmMs += MsSince(start) / probes.size();
        check(warm, expected);
        if (cold.bestId == expected.bestId && fromFile.bestId == expected.bestId &&
            warm.bestId == expected.bestId)
            ++row.winnersEqual;
    }
    row.enrolMs = TimeEnrolment(engine, made, probes.back(), row.ok);
    // The first enrolment after the decision came from the cache file fitted it from scratch;
    // since then the sample's distances are kept.
    row.enrolAgainMs = TimeEnrolment(engine, made, probes.back(), row.ok);
    forget();
    MeasureFit(store, ids, row);

    // Enrolling a person's six faces asks whether they are somebody enrolled already: in a new
    // process with the cache file (the command-line enrolment), then with everything kept.
    std::vector<cv::Mat> colourFaces;
    for (int f = 0; f < kFacesPerPerson; ++f)
        colourFaces.push_back(ReadPhoto(store.ColourFacePath(ids[ids.size() / 3], f)));
    const FileLocations locations = DeriveFileLocations(cascade);
    AlreadyEnrolledAs(locations, colourFaces);  // the cache file written for these persons
    forget();
    auto start = Clock::now();
    AlreadyEnrolledAs(locations, colourFaces);
    row.duplicateFileMs = MsSince(start);
    start = Clock::now();
    AlreadyEnrolledAs(locations, colourFaces);
    row.duplicateWarmMs = MsSince(start);
    forget();
    if (row.maxScoreDifference != 0) row.ok = false;
    return row;
}

// The cache file's size, and what one enrolment costs the next recognition of each method
// against a warm one, with how much the file grew; the person is removed again afterwards.
void MeasureUpdate(const std::string& cascade, const cv::Mat& probe) {
    CRecognizeEngine engine;
    engine.SetupPaths(cascade);
    if (!engine.OpenProblem().empty()) throw std::runtime_error("no gallery in " + cascade);
    PersonStore store(engine.m_db, engine.m_imagesPath);
    const std::vector<int> ids = store.PersonIds();
    auto timed = [&](MatchMethod method) {
        engine.m_method = method;
        const auto start = Clock::now();
        engine.FindBestMatch(probe);
        return MsSince(start);
    };
    // Both methods' data in memory and in the file.
    timed(MatchMethod::Eigen);
    timed(MatchMethod::Lbp);
    const double eigenWarm = timed(MatchMethod::Eigen), lbpWarm = timed(MatchMethod::Lbp);
    const std::uintmax_t size = fs::file_size(engine.m_cachePath);

    const int id = ids.back() + 1;
    const std::string row =
        "insert into facedata values (" + std::to_string(id) + ", 1.0, 'Bench', '', '', '');";
    engine.m_db.RunStatement(row.c_str());
    for (int f = 0; f < PersonStore::kFaceCount; ++f)
        fs::copy_file(store.ColourFacePath(ids.front(), f), store.ColourFacePath(id, f));
    // Faces younger than the file system's clock step are not kept: let them age.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double eigenNext = timed(MatchMethod::Eigen), lbpNext = timed(MatchMethod::Lbp);
    const std::uintmax_t grown = fs::file_size(engine.m_cachePath) - size;
    store.DeletePerson(id);
    timed(MatchMethod::Eigen);
    timed(MatchMethod::Lbp);
    std::printf(
        "\nCache file: %.1f KB per person (%zu persons, both methods, %.1f MB). One enrolment: "
        "the next eigen recognition %.1f ms (warm %.1f), the next lbp one %.1f ms (warm %.1f); "
        "the file grew by %.1f KB\n",
        static_cast<double>(size) / 1024.0 / static_cast<double>(ids.size()), ids.size(),
        static_cast<double>(size) / 1048576.0, eigenNext, eigenWarm, lbpNext, lbpWarm,
        static_cast<double>(grown) / 1024.0);
}

// The lbp table beside the eigen method's figures, and its CSV next to the eigen one.
void PrintLbp(const std::vector<Row>& rows, const std::vector<LbpRow>& lbpRows,
              const std::string& eigenCsv) {
    std::printf(
        "\nlbp method: ms per probe; lbp/eigen = its time over the eigen method's in the same "
        "mode; results against one-at-a-time reading; KB/pers = its kept data alone; enrol = the "
        "first recognition after one enrolment; cache MB = the cache once the lbp method has "
        "run\n\n");
    std::printf("%8s %9s %9s %9s %9s %9s %9s %7s %7s %7s %9s %7s %8s %9s %9s\n", "persons",
                "lbp cold", "lbp file", "lbp warm", "eig cold", "eig file", "eig warm", "cold/e",
                "file/e", "warm/e", "max|diff|", "winners", "KB/pers", "lbp enrol", "cache MB");
    const std::string csvPath = eigenCsv.ends_with(".csv")
                                    ? eigenCsv.substr(0, eigenCsv.size() - 4) + "-lbp.csv"
                                    : eigenCsv + "-lbp";
    std::ofstream csv(csvPath);
    csv << "persons,lbp_cold_ms,lbp_file_ms,lbp_warm_ms,eigen_cold_ms,eigen_file_ms,"
           "eigen_warm_ms,max_score_diff,probes,winners_equal,lbp_kb_per_person,lbp_enrol_ms,"
           "cache_mb,file_cold\n";
    for (size_t i = 0; i < lbpRows.size() && i < rows.size(); ++i) {
        const LbpRow& l = lbpRows[i];
        const Row& e = rows[i];
        std::printf(
            "%8d %9.2f %9.2f %9.3f %9.2f %9.2f %9.3f %7.2f %7.2f %7.2f %9.2g %3d/%-3d %8.1f %9.2f "
            "%9.1f%s%s\n",
            l.persons, l.coldMs, l.fileMs, l.warmMs, e.coldMs, e.fileMs, e.warmMs,
            l.coldMs / e.coldMs, l.fileMs / e.fileMs, l.warmMs / e.warmMs, l.maxScoreDifference,
            l.winnersEqual, l.probes, l.bytesPerPerson / 1024.0, l.enrolMs, l.cacheBytes / 1e6,
            l.fileCold ? "" : "  (file: warm page cache)", l.ok ? "" : "  MISMATCH");
        csv << l.persons << ',' << l.coldMs << ',' << l.fileMs << ',' << l.warmMs << ',' << e.coldMs
            << ',' << e.fileMs << ',' << e.warmMs << ',' << l.maxScoreDifference << ',' << l.probes
            << ',' << l.winnersEqual << ',' << l.bytesPerPerson / 1024.0 << ',' << l.enrolMs << ','
            << l.cacheBytes / 1e6 << ',' << (l.fileCold ? 1 : 0) << '\n';
    }
    std::printf("\nCSV: %s\n", csvPath.c_str());
    std::printf(
        "\nlbp decision fitted alone, and the enrolment's duplicate check (six matches) "
        "from the cache file and kept: ms (refit = fitted again after one enrolment from the "
        "sample's kept distances; enrol 2 = the first recognition after a second enrolment, "
        "the sample's distances kept since the first)\n\n%8s %9s %9s %9s %9s %9s %9s\n",
        "persons", "fit wall", "fit cpu", "refit", "enrol 2", "dup file", "dup warm");
    for (const LbpRow& l : lbpRows)
        std::printf("%8d %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", l.persons, l.fitMs, l.fitCpuMs,
                    l.refitMs, l.enrolAgainMs, l.duplicateFileMs, l.duplicateWarmMs);
}

// Six 800 x 600 photos loaded by the trainer (in parallel), against the same steps one picture
// at a time, with and without a cascade loaded for each picture; all give the same faces. The runs
// alternate, so a change in the machine's load meets all; the median and the range of the runs are
// shown. Each run reads the cascade file; the trainer's first Load in a process also loads its
// workers' detectors (shown apart), later Loads take over those of the Load before.
void MeasureLoad(const fs::path& folder) {
    const cv::Mat source = ReadPhoto(std::string(ORVANTA_TEST_DATA) + "/grace_hopper.jpg");
    std::array<std::string, CFaceTrain::kFaceCount> paths;
    for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
        // The portrait on an 800 x 600 canvas, a little further right in each photo.
        cv::Mat shifted(600, 800, CV_8UC3, cv::Scalar::all(128));
        source(cv::Rect(0, 0, std::min(source.cols, 800 - 40 * i), std::min(source.rows, 600)))
            .copyTo(shifted(cv::Rect(40 * i, 0, std::min(source.cols, 800 - 40 * i),
                                     std::min(source.rows, 600))));
        paths[i] = (folder / ("load" + std::to_string(i) + ".jpg")).string();
        WriteImageFile(paths[i], shifted);
    }
    const std::string cascade = (folder / kCascadeFileName).string();
    fs::copy_file(ORVANTA_CASCADE, cascade, fs::copy_options::overwrite_existing);

    constexpr int kRuns = 11;
    // Two references: the six pictures one after another as the trainer once searched them, each
    // detection loading the cascade afresh, and the same with the cascade loaded only once.
    std::vector<double> parallelMs, oneByOneMs, cascadeOnceMs;
    bool same = true;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        CFaceTrain trainer(cascade);
        const bool loaded = trainer.LoadFaces(paths).empty();
        parallelMs.push_back(MsSince(start));

        // Each picture read, scaled and searched in turn by detect(picture, i); the time goes to
        // `ms`.
        auto oneAtATime = [&](std::vector<double>& ms, auto detect) {
            start = Clock::now();
            std::array<cv::Mat, CFaceTrain::kFaceCount> faces;
            for (int i = 0; i < CFaceTrain::kFaceCount; ++i) {
                cv::Mat picture = CFaceTrain::ScaleImage(ReadPhoto(paths[i])).clone();
                faces[i] = detect(picture, i);
            }
            ms.push_back(MsSince(start));
            for (int i = 0; i < CFaceTrain::kFaceCount; ++i)
                same = same && loaded && cv::norm(faces[i], trainer.m_faces[i], cv::NORM_INF) == 0;
        };
        oneAtATime(oneByOneMs, [&](cv::Mat& picture, int) {
            cv::Mat colour;
            return trainer.DetectFace(picture, colour);
        });
        FaceDetector detector;
        oneAtATime(cascadeOnceMs, [&](cv::Mat& picture, int i) {
            if (i == 0) detector.LoadCascade(cascade);
            cv::Mat colour;
            return detector.DetectFace(picture, &colour);
        });
    }
    const double firstMs = parallelMs.front();
    auto median = [](std::vector<double>& ms) {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    const double parallel = median(parallelMs), oneByOne = median(oneByOneMs),
                 cascadeOnce = median(cascadeOnceMs);
    std::printf(
        "\nLoad of six 800 x 600 photos (median of %d runs, range): %.1f ms in parallel "
        "(%.1f-%.1f); one at a time, the cascade loaded for each: %.1f ms (%.1f-%.1f), %.2f of "
        "it; one at a time, the cascade loaded once: %.1f ms (%.1f-%.1f), %.2f of it; same "
        "faces: %s; the first Load, loading the detectors: %.1f ms\n",
        kRuns, parallel, parallelMs.front(), parallelMs.back(), oneByOne, oneByOneMs.front(),
        oneByOneMs.back(), parallel / oneByOne, cascadeOnce, cascadeOnceMs.front(),
        cascadeOnceMs.back(), parallel / cascadeOnce, same ? "yes" : "NO", firstMs);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        Usage();
        return 2;
    }
    SetMessageBoxHandler([](const std::string& text) { std::cerr << text << "\n"; });
    const fs::path scratch =
        fs::temp_directory_path() / ("orvanta-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);

    std::vector<Row> rows;
    std::vector<LbpRow> lbpRows;
    try {
        const SyntheticGallery made(ORVANTA_TEST_DATA);
        const int probeCount = options->probes;
        auto probesFor = [&](int persons) {
            // Held-out faces of persons spread over the gallery.
            std::vector<cv::Mat> probes;
            for (int p = 0; p + 1 < probeCount; ++p)
                probes.push_back(made.Probe(1 + (p * 7919) % persons, p));
            return probes;
        };
        for (const int persons : options->grid) {
            fs::path folder = scratch / std::to_string(persons);
            if (options->data.empty()) {
                fs::create_directories(folder);
                made.Write(folder, persons);
            } else {
                const auto start = Clock::now();
                folder = made.Kept(fs::absolute(options->data), persons);
                std::printf("gallery of %d persons in %s ready in %.0f s\n", persons,
                            folder.c_str(), MsSince(start) / 1000);
            }
            const std::string cascade = (folder / kCascadeFileName).string();
            fs::copy_file(ORVANTA_CASCADE, cascade, fs::copy_options::overwrite_existing);
            rows.push_back(Measure(cascade, made, probesFor(persons), *options));
            if (options->lbp) lbpRows.push_back(MeasureLbp(cascade, made, probesFor(persons)));
            if (options->lbp) MeasureUpdate(cascade, made.Probe(1, 0));
            ForgetSharedGallery();
            if (options->data.empty()) fs::remove_all(folder);
        }
        if (options->load) MeasureLoad(scratch);
    } catch (const std::exception& error) {
        std::cerr << "orvanta-bench: " << error.what() << "\n";
        fs::remove_all(scratch);
        return 2;
    }
    fs::remove_all(scratch);

    std::printf(
        "\n%d cores; ms per probe (mean of %d probes); x = times faster than the rebuild; "
        "* = rebuild timed on a sample of %d persons and scaled; winners = the rebuild's winner "
        "on the probes whose best two scores differ by more than 1e-3, all = on every probe; file "
        "= "
        "a fresh process's memory with face.db and the cache dropped from the page cache; enrol = "
        "the first recognition after one enrolment; MB = the kept gallery's heap in all\n\n",
        UsableCores(), options->probes, options->rebuildSample);
    std::printf("%8s %11s %9s %9s %9s %9s %8s %8s %8s %9s %10s %7s %7s %8s %9s %8s %9s\n",
                "persons", "rebuild", "cold", "file", "warm", "sixdot", "cold x", "file x",
                "warm x", "warm/dot", "max|diff|", "winners", "all", "KB/pers", "enrol", "MB",
                "cache MB");
    std::ofstream csv(options->csv);
    csv << "persons,rebuild_ms,rebuild_scaled,cold_ms,file_ms,warm_ms,sixdot_ms,max_score_diff,"
           "winners_compared,winners_equal,kb_per_person,probes,winners_same,enrol_ms,heap_mb,"
           "cache_mb,file_cold\n";
    bool ok = true;
    for (const Row& r : rows) {
        std::printf(
            "%8d %10.1f%s %9.2f %9.2f %9.3f %9.3f %8.1f %8.1f %8.0f %9.2f %10.2g %3d/%-3d "
            "%3d/%-3d %8.1f %9.2f %8.0f %9.1f%s%s\n",
            r.persons, r.rebuildMs, r.rebuildScaled ? "*" : " ", r.coldMs, r.fileMs, r.warmMs,
            r.sixDotMs, r.rebuildMs / r.coldMs, r.rebuildMs / r.fileMs, r.rebuildMs / r.warmMs,
            r.warmMs / r.sixDotMs, r.maxScoreDifference, r.winnersEqual, r.winnersCompared,
            r.winnersSame, r.probes, r.bytesPerPerson / 1024.0, r.enrolMs,
            r.bytesPerPerson * r.persons / 1e6, r.cacheBytes / 1e6,
            r.fileCold ? "" : "  (file: warm page cache)", r.ok ? "" : "  MISMATCH");
        csv << r.persons << ',' << r.rebuildMs << ',' << (r.rebuildScaled ? 1 : 0) << ','
            << r.coldMs << ',' << r.fileMs << ',' << r.warmMs << ',' << r.sixDotMs << ','
            << r.maxScoreDifference << ',' << r.winnersCompared << ',' << r.winnersEqual << ','
            << r.bytesPerPerson / 1024.0 << ',' << r.probes << ',' << r.winnersSame << ','
            << r.enrolMs << ',' << r.bytesPerPerson * r.persons / 1e6 << ',' << r.cacheBytes / 1e6
            << ',' << (r.fileCold ? 1 : 0) << '\n';
        ok = ok && r.ok;
    }
    std::printf("\nCSV: %s\n", options->csv.c_str());
    if (!lbpRows.empty()) PrintLbp(rows, lbpRows, options->csv);
    for (const LbpRow& r : lbpRows) ok = ok && r.ok;
    // Speed is only reported; a different answer than the rebuild's is a failure.
    return ok ? 0 : 1;
}
