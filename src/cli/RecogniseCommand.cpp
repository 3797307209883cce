#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/CaptureOptions.h"
#include "cli/CommonOptions.h"
#include "cli/JsonText.h"
#include "cli/SubCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "face/CaptureFaces.h"
#include "face/FaceDetector.h"
#include "face/FaceSearch.h"
#include "face/ImageFile.h"
#include "persons/PersonStore.h"
#include "platform/Progress.h"
#include "recognition/Certainty.h"
#include "recognition/MatchMethod.h"
#include "recognition/MatchReport.h"
#include "recognition/RecognizeEngine.h"

namespace {

// In the order of severity: several photos exit with the worst of their codes.
constexpr int kMatched = 0;
constexpr int kNoMatch = 1;
constexpr int kError = 2;

struct Options {
    bool json = false;
    std::optional<double> maxScore;
    std::size_t top = 0;    // 0: no list of the best persons
    bool labelled = false;  // several photos: each report names its photo
    bool allFaces = false;  // every face of a photo is matched, not only the first
    MatchMethod method = MatchMethod::Eigen;
};

MatchMethod Method(const std::string& text) {
    if (const std::optional<MatchMethod> method = ParseMatchMethod(text)) return *method;
    std::string names;
    for (const MatchMethod m : kMatchMethods)
        names += (names.empty() ? "" : ", ") + MatchMethodName(m);
    throw UsageError("--method needs one of " + names + ", got \"" + text + "\"");
}

double MaxScore(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0)
        throw UsageError("--max-score needs a number of 0 or more, got \"" + text + "\"");
    return value;
}

std::size_t Top(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        throw UsageError("--top needs a whole number of 1 or more, got \"" + text + "\"");
    return value;
}

// A score for reading; JSON keeps every digit.
std::string ScoreText(double score) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", score);
    return text;
}

struct Ranked {
    int id;
    double score;
    std::string name;
    double strangerShare;
};

// The lbp method's certainty of a score: its word and the share it stands for.
std::string CertaintyJson(double strangerShare) {
    return "\"certainty\": " + JsonString(CertaintyWord(CertaintyOf(strangerShare))) +
           ", \"strangerShare\": " + JsonNumber(strangerShare);
}

// A share of strangers for reading: "0.3%".
std::string ShareText(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g%%", 100 * share);
    return text;
}

// The compared persons from the best score on, ties in id order as the winner is chosen.
std::vector<Ranked> BestPersons(const MatchResult& result, std::size_t count, PersonStore& store) {
    std::vector<MatchResult::Person> compared;
    std::copy_if(result.persons.begin(), result.persons.end(), std::back_inserter(compared),
                 [](const MatchResult::Person& p) { return p.skipped.empty(); });
    std::stable_sort(compared.begin(), compared.end(),
                     [](const auto& a, const auto& b) { return a.score < b.score; });
    compared.resize(std::min(count, compared.size()));
    std::vector<Ranked> best;
    for (const MatchResult::Person& p : compared)
        best.push_back({p.id, p.score, store.FindPerson(p.id).value_or(PersonRow{}).details.name,
                        p.strangerShare});
    return best;
}

// The frames searched for a match from a video or a camera, at most.
constexpr int kFramesMatched = 250;

// One face's outcome, as matching left it.
struct PhotoResult {
    MatchResult match;
    bool matched = false;  // the best person scored within --max-score
    std::size_t skipped = 0;
    std::vector<Ranked> top;
    // lbp: the compared person with the best score (named or not), and the person nearly as
    // close to the one named.
    std::optional<Ranked> nearest;
    std::string nearlyAsCloseName;
};

// One JSON line: the members naming the face's origin (each followed by ", "), then its outcome.
void PrintJson(const std::string& origin, const Options& options, const PhotoResult& outcome) {
    const MatchResult& result = outcome.match;
    std::cout << "{" << origin;
    std::cout << "\"match\": " << (outcome.matched ? std::to_string(result.bestId) : "null")
              << ", \"score\": " << (outcome.matched ? JsonNumber(result.bestScore) : "null")
              << ", \"persons\": [";
    for (std::size_t i = 0; i < result.persons.size(); ++i) {
        const MatchResult::Person& person = result.persons[i];
        std::cout << (i ? ", " : "") << "{\"id\": " << person.id;
        if (person.skipped.empty() && options.method == MatchMethod::Lbp)
            std::cout << ", \"score\": " << JsonNumber(person.score)
                      << ", \"strangerShare\": " << JsonNumber(person.strangerShare) << "}";
        else if (person.skipped.empty())
            std::cout << ", \"score\": " << JsonNumber(person.score) << "}";
        else
            std::cout << ", \"score\": null, \"skipped\": " << JsonString(person.skipped) << "}";
    }
    std::cout << "]";
    if (outcome.skipped != 0) std::cout << ", \"skipped\": " << outcome.skipped;
    if (options.method != MatchMethod::Eigen)
        std::cout << ", \"method\": " << JsonString(MatchMethodName(options.method));
    // The certainty of the person named, or of the nearest one when nobody was.
    if (outcome.nearest) {
        if (!outcome.matched) std::cout << ", \"nearest\": " << outcome.nearest->id;
        std::cout << ", " << CertaintyJson(outcome.nearest->strangerShare);
    }
    if (outcome.matched && result.nearlyAsCloseId != 0)
        std::cout << ", \"nearlyAsClose\": {\"id\": " << result.nearlyAsCloseId
                  << ", \"name\": " << JsonString(outcome.nearlyAsCloseName) << "}";
    if (options.top != 0) {
        std::cout << ", \"top\": [";
        for (std::size_t i = 0; i < outcome.top.size(); ++i) {
            const Ranked& r = outcome.top[i];
            std::cout << (i ? ", " : "") << "{\"id\": " << r.id
                      << ", \"score\": " << JsonNumber(r.score)
                      << ", \"name\": " << JsonString(r.name);
            if (options.method == MatchMethod::Lbp)
                std::cout << ", " << CertaintyJson(r.strangerShare);
            std::cout << "}";
        }
        std::cout << "]";
    }
    std::cout << "}\n";
}

void PrintText(const std::string& report, const Options& options, const PhotoResult& outcome) {
    // The report of the best person, unless --max-score turned it down.
    std::cout << (outcome.matched || outcome.match.bestId == 0 ? report : kNoMatchMessage) << "\n";
    if (options.top == 0) return;
    std::cout << "Best " << outcome.top.size() << ":\n";
    for (std::size_t i = 0; i < outcome.top.size(); ++i) {
        const Ranked& r = outcome.top[i];
        std::cout << "  " << i + 1 << ". person " << r.id << ", score " << ScoreText(r.score);
        if (options.method == MatchMethod::Lbp)
            std::cout << ", certainty " << CertaintyWord(CertaintyOf(r.strangerShare));
        std::cout << ": " << r.name << "\n";
    }
}

// Where a face came from: it heads the face's report and its messages, and its JSON names it.
struct FaceOrigin {
    std::string heading;  // the report's first line; empty for none
    std::string label;    // the start of each message on standard error
    std::string json;     // the JSON members that name it, each followed by ", "
};

FaceOrigin PhotoOrigin(const std::string& photoPath, const Options& options) {
    if (!options.labelled) return {};
    return {photoPath + ":", photoPath + ": ", "\"photo\": " + JsonString(photoPath) + ", "};
}

void Tell(const FaceOrigin& origin, const std::string& text) {
    TerminalProgress::Clear();
    std::cerr << origin.label << text << "\n";
}

// Tells what went wrong (in JSON too when the origin is named there); the exit code.
int Fail(const FaceOrigin& origin, const Options& options, const std::string& problem) {
    Tell(origin, problem);
    if (options.json && !origin.json.empty())
        std::cout << "{" << origin.json
                  << "\"match\": null, \"score\": null, \"error\": " << JsonString(problem)
                  << "}\n";
    return kError;
}

// Matches the face against every enrolled person; the report names the best one. A
// DbException leaves.
PhotoResult MatchFace(CRecognizeEngine& engine, const cv::Mat& face, const Options& options,
                      std::string& report) {
    PhotoResult outcome;
    outcome.match = engine.FindBestMatch(face);
    const MatchResult& result = outcome.match;
    outcome.matched =
        result.bestId != 0 && (!options.maxScore || result.bestScore <= *options.maxScore);
    PersonStore store(engine.m_db, engine.m_imagesPath);
    report = result.bestId == 0 ? kNoMatchMessage : MatchReportText(store, result, options.method);
    if (options.top != 0) outcome.top = BestPersons(result, options.top, store);
    if (options.method == MatchMethod::Lbp) {
        const std::vector<Ranked> nearest = BestPersons(result, 1, store);
        if (!nearest.empty()) outcome.nearest = nearest.front();
        if (result.nearlyAsCloseId != 0)
            outcome.nearlyAsCloseName =
                store.FindPerson(result.nearlyAsCloseId).value_or(PersonRow{}).details.name;
    }
    for (const MatchResult::Person& person : result.persons)
        if (!person.skipped.empty()) ++outcome.skipped;
    return outcome;
}

// Prints a face's outcome; returns its exit code. What went wrong goes to standard error, the
// match report to standard output.
int PrintOutcome(const PhotoResult& outcome, const std::string& report, const FaceOrigin& origin,
                 const Options& options) {
    TerminalProgress::Clear();
    const MatchResult& result = outcome.match;
    for (const MatchResult::Person& person : result.persons)
        if (!person.skipped.empty())
            Tell(origin, "person " + std::to_string(person.id) + " skipped: " + person.skipped);
    const bool noneCompared = outcome.skipped != 0 && outcome.skipped == result.persons.size();
    if (noneCompared)
        Tell(origin, "none of the " + std::to_string(result.persons.size()) +
                         " enrolled persons could be compared: their stored faces cannot be used");
    else if (outcome.skipped != 0)
        Tell(origin, std::to_string(outcome.skipped) + " of " +
                         std::to_string(result.persons.size()) +
                         " enrolled persons skipped: their stored faces cannot be used");
    if (result.bestId != 0 && !outcome.matched)
        Tell(origin, "no match: the best score, " + ScoreText(result.bestScore) + " (person " +
                         std::to_string(result.bestId) + "), is above --max-score " +
                         JsonNumber(*options.maxScore));
    // How near the nearest person came when lbp named nobody.
    if (result.bestId == 0 && outcome.nearest)
        Tell(origin, "no match: the nearest person, " + std::to_string(outcome.nearest->id) + " (" +
                         outcome.nearest->name + "), scored " + ScoreText(outcome.nearest->score) +
                         ", certainty " +
                         CertaintyWord(CertaintyOf(outcome.nearest->strangerShare)) + " (" +
                         ShareText(outcome.nearest->strangerShare) + " of strangers come as near)");

    if (options.json) {
        PrintJson(origin.json, options, outcome);
    } else if (!noneCompared) {
        if (!origin.heading.empty()) std::cout << origin.heading << "\n";
        PrintText(report, options, outcome);
    }
    if (noneCompared) return kError;
    return outcome.matched ? kMatched : kNoMatch;
}

// Matches one photo's first face, or with --all-faces each of its faces in the detector's
// order, and prints the outcomes; returns the worst exit code.
int RecognisePhoto(CRecognizeEngine& engine, const std::string& photoPath, const Options& options) {
    const FaceOrigin origin = PhotoOrigin(photoPath, options);
    try {
        const cv::Mat photo = ReadPhoto(photoPath);
        if (photo.empty()) return Fail(origin, options, "Could not read picture: " + photoPath);
        std::string report;
        if (!options.allFaces) {
            cv::Mat picture;
            const CRecognizeEngine::DetectedFace found = engine.DetectFace(photo, picture);
            if (!found.cascadeLoaded) return Fail(origin, options, FaceDetector::kCascadeError);
            if (found.face.empty()) return Fail(origin, options, kNoFaceMessage);
            const PhotoResult outcome = MatchFace(engine, found.face, options, report);
            return PrintOutcome(outcome, report, origin, options);
        }
        FaceDetector detector;
        if (!detector.LoadCascadeContent(FaceDetector::ReadCascadeFile(engine.m_cascadePath)))
            return Fail(origin, options, FaceDetector::kCascadeError);
        const FaceDetector::PictureFaces found =
            detector.FindFaces(FaceDetector::ScalePhoto(photo));
        if (found.faces.empty()) return Fail(origin, options, kNoFaceMessage);
        int code = kMatched;
        for (std::size_t i = 0; i < found.faces.size(); ++i) {
            const cv::Rect& box = found.faces[i];
            // Each face cut as the first one is: with its own outline only.
            cv::Mat picture = found.picture.clone();
            const cv::Mat face = FaceDetector::OutlineAndCut(picture, {box}, nullptr);
            const std::string where = "face " + std::to_string(i + 1) + " at " +
                                      std::to_string(box.x) + " " + std::to_string(box.y) + " " +
                                      std::to_string(box.width) + " " + std::to_string(box.height);
            const FaceOrigin faceOrigin{origin.label + where + ":", origin.label + where + ": ",
                                        origin.json + "\"face\": " + std::to_string(i + 1) +
                                            ", \"box\": {\"x\": " + std::to_string(box.x) +
                                            ", \"y\": " + std::to_string(box.y) +
                                            ", \"width\": " + std::to_string(box.width) +
                                            ", \"height\": " + std::to_string(box.height) + "}, "};
            const PhotoResult outcome = MatchFace(engine, face, options, report);
            code = std::max(code, PrintOutcome(outcome, report, faceOrigin, options));
        }
        return code;
    } catch (const DbException& error) {
        return Fail(origin, options, DatabaseFailureText(engine.m_dbPath, error));
    } catch (const std::exception& error) {
        // Whatever else went wrong is an error too, never "no match".
        return Fail(origin, options, std::string("unexpected error: ") + error.what());
    }
}

// Matches the first face of one frame after another until a person is matched or
// kFramesMatched frames were searched, and prints the outcome of that frame (or of the last
// frame with a face); returns its exit code.
int RecogniseFrames(CRecognizeEngine& engine, CaptureSource& source, const Options& options) {
    const FaceOrigin none;
    FaceSearch search;
    if (!search.Load(FaceDetector::ReadCascadeFile(engine.m_cascadePath)))
        return Fail(none, options, FaceDetector::kCascadeError);
    if (const std::string problem = source.Open(); !problem.empty())
        return Fail(none, options, problem);
    try {
        int searched = 0;
        std::optional<CaptureFrame> last;  // the last frame with a face, matched or not
        PhotoResult outcome;
        std::string report;
        SearchFrames(source, search, 0, kFramesMatched,
                     [&](const CaptureFrame& frame, FaceDetector::PictureFaces& found) {
                         ++searched;
                         if (found.faces.empty()) return true;
                         cv::Mat picture = found.picture.clone();
                         const cv::Mat face =
                             FaceDetector::OutlineAndCut(picture, found.faces, nullptr);
                         outcome = MatchFace(engine, face, options, report);
                         last = frame;
                         return !outcome.matched;
                     });
        if (!last) {
            const std::string problem = "No face was found in any of the " +
                                        std::to_string(searched) + " frames of " + source.Name();
            return Fail(
                none, options,
                source.Problem().empty() ? problem : problem + " (" + source.Problem() + ")");
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", last->seconds);
        const std::string where = "frame " + std::to_string(last->number) + " at " + seconds + " s";
        if (!outcome.matched)
            Tell(none, "no match in the " + std::to_string(searched) + " frames searched of " +
                           source.Name() + "; the last with a face was " + where);
        return PrintOutcome(outcome, report,
                            {where + ":", "",
                             "\"frame\": " + std::to_string(last->number) +
                                 ", \"seconds\": " + JsonNumber(last->seconds) + ", "},
                            options);
    } catch (const DbException& error) {
        return Fail(none, options, DatabaseFailureText(engine.m_dbPath, error));
    }
}

int RunRecognise(const CommandLine& args) {
    const std::vector<std::string>& photos = args.Positional();
    std::optional<CaptureSource> source = CaptureSourceOption(args);
    if (photos.empty() && !source) throw UsageError("no photo given");
    if (source && args.Has("all-faces")) throw UsageError("--all-faces is for photos");
    Options options;
    options.allFaces = args.Has("all-faces");
    options.json = args.Has("json");
    if (args.Has("max-score")) options.maxScore = MaxScore(args.Value("max-score"));
    if (args.Has("top")) options.top = Top(args.Value("top"));
    if (args.Has("method")) options.method = Method(args.Value("method"));
    options.labelled = photos.size() > 1;

    const FileLocations locations = WorkingLocations(args);
    // One engine for all photos, so that what it learnt of the persons serves every photo.
    CRecognizeEngine engine;
    engine.m_cascadePath = locations.cascadePath;
    engine.m_dbPath = locations.dbPath;
    engine.m_imagesPath = locations.imagesPath;
    engine.m_method = options.method;
    engine.m_cachePath = locations.cachePath;
    std::string problem;
    try {
        problem = engine.OpenProblem();
    } catch (const DbException& error) {
        problem = DatabaseFailureText(locations.dbPath, error);
    }
    if (!problem.empty()) {
        std::cerr << problem << "\n";
        return kError;
    }
    // The cache file is read while the first photo is read and searched.
    engine.StartReadingGallery();
    if (source) return RecogniseFrames(engine, *source, options);
    int code = kMatched;
    ProgressScope progress("Recognising " + std::to_string(photos.size()) + " photos");
    for (std::size_t done = 0; done < photos.size(); ++done) {
        if (options.labelled) progress.Report(done, photos.size());
        code = std::max(code, RecognisePhoto(engine, photos[done], options));
    }
    return code;
}

}  // namespace

SubCommand RecogniseCommand() {
    return {
        "recognise",
        "PHOTO... | --video FILE | --camera N",
        "Finds the face in each photo and matches it against every person enrolled in the\n"
        "working folder, as the Recognize dialog does, then prints the match report or\n"
        "\"Sorry No Face was found\"; with several photos, each report is headed by its\n"
        "photo's path. The score is the sum of six distances in the person's own\n"
        "normalised eigen space (0 for a strong match); the lowest score wins.\n"
        "Persons whose stored faces cannot be used are skipped and counted on standard\n"
        "error. Exit code: 0 a match, 1 no match, 2 an error (the photo cannot be read or\n"
        "shows no face, the database cannot be used, or no enrolled person could be\n"
        "compared). With several photos: 2 if any photo had an error, else 1 if any had\n"
        "no match, else 0. With --all-faces every face of a photo is matched, in the\n"
        "order the detector finds them, each with its own report headed by its number and\n"
        "box (x y width height, in pixels of the scaled picture), and the exit code is the\n"
        "worst of theirs. With --video or --camera, the first face of one frame after\n"
        "another is matched until a person matches (or 250 frames), and the report is\n"
        "headed by that frame; a source that cannot be read or shows no face is an error.",
        {{"json", "",
          "print one JSON line per photo: match, score, persons, and \"skipped\" (a count)\n"
          "                  when persons were skipped; with several photos also \"photo\",\n"
          "                  and \"error\" for a photo that could not be matched"},
         {"all-faces", "",
          "match every face of each photo (JSON: one line per face with \"face\", its\n"
          "                  number from 1, and \"box\")"},
         CaptureOptions()[0],
         CaptureOptions()[1],
         {"max-score", "S", "report no match (exit 1) when the best score is above S"},
         {"top", "K", "also list the K best persons with their scores (JSON: \"top\")"},
         {"method", "NAME",
          "how faces are compared: eigen (the default, the score above) or lbp\n"
          "                  (local binary pattern histograms: no match unless the nearest\n"
          "                  person is clearly nearer than the next; the report then ends\n"
          "                  \"Matched by local binary patterns\" and its certainty; JSON adds\n"
          "                  \"method\", \"certainty\", \"strangerShare\", \"nearest\" when "
          "nobody\n"
          "                  matched and \"nearlyAsClose\" when another person came near)"},
         DataOption(),
         CascadeOption()},
        RunRecognise,
        "recognize"};
}
