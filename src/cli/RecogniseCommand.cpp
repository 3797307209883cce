#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/CommonOptions.h"
#include "cli/JsonText.h"
#include "cli/SubCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "face/FaceDetector.h"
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

// One photo's outcome, as matching left it.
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

void PrintJson(const std::string& photo, const Options& options, const PhotoResult& outcome) {
    const MatchResult& result = outcome.match;
    std::cout << "{";
    if (options.labelled) std::cout << "\"photo\": " << JsonString(photo) << ", ";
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

// Matches one photo and prints its outcome; returns its exit code. What went wrong goes to
// standard error, the match report to standard output.
int RecognisePhoto(CRecognizeEngine& engine, const std::string& photoPath, const Options& options) {
    const std::string label = options.labelled ? photoPath + ": " : "";
    const auto tell = [&](const std::string& text) {
        TerminalProgress::Clear();
        std::cerr << label << text << "\n";
    };
    const auto fail = [&](const std::string& problem) {
        tell(problem);
        if (options.json && options.labelled)
            std::cout << "{\"photo\": " << JsonString(photoPath)
                      << ", \"match\": null, \"score\": null, \"error\": " << JsonString(problem)
                      << "}\n";
        return kError;
    };

    PhotoResult outcome;
    std::string report = kNoMatchMessage;
    try {
        const cv::Mat photo = ReadPhoto(photoPath);
        if (photo.empty()) return fail("Could not read picture: " + photoPath);
        cv::Mat picture = CRecognizeEngine::ScaleImage(photo).clone();
        const CRecognizeEngine::DetectedFace found = engine.DetectFace(picture);
        if (!found.cascadeLoaded) return fail(FaceDetector::kCascadeError);
        if (found.face.empty()) return fail(kNoFaceMessage);
        outcome.match = engine.FindBestMatch(found.face);
        PersonStore store(engine.m_db, engine.m_imagesPath);
        if (outcome.match.bestId != 0)
            report = MatchReportText(store, outcome.match, options.method);
        if (options.top != 0) outcome.top = BestPersons(outcome.match, options.top, store);
        if (options.method == MatchMethod::Lbp) {
            const std::vector<Ranked> nearest = BestPersons(outcome.match, 1, store);
            if (!nearest.empty()) outcome.nearest = nearest.front();
            if (outcome.match.nearlyAsCloseId != 0)
                outcome.nearlyAsCloseName = store.FindPerson(outcome.match.nearlyAsCloseId)
                                                .value_or(PersonRow{})
                                                .details.name;
        }
    } catch (const DbException& error) {
        return fail(DatabaseFailureText(engine.m_dbPath, error));
    } catch (const std::exception& error) {
        // Whatever else went wrong is an error too, never "no match".
        return fail(std::string("unexpected error: ") + error.what());
    }
    TerminalProgress::Clear();

    const MatchResult& result = outcome.match;
    for (const MatchResult::Person& person : result.persons) {
        if (person.skipped.empty()) continue;
        tell("person " + std::to_string(person.id) + " skipped: " + person.skipped);
        ++outcome.skipped;
    }
    const bool noneCompared = outcome.skipped != 0 && outcome.skipped == result.persons.size();
    if (noneCompared)
        tell("none of the " + std::to_string(result.persons.size()) +
             " enrolled persons could be compared: their stored faces cannot be used");
    else if (outcome.skipped != 0)
        tell(std::to_string(outcome.skipped) + " of " + std::to_string(result.persons.size()) +
             " enrolled persons skipped: their stored faces cannot be used");
    outcome.matched =
        result.bestId != 0 && (!options.maxScore || result.bestScore <= *options.maxScore);
    if (result.bestId != 0 && !outcome.matched)
        tell("no match: the best score, " + ScoreText(result.bestScore) + " (person " +
             std::to_string(result.bestId) + "), is above --max-score " +
             JsonNumber(*options.maxScore));
    // How near the nearest person came when lbp named nobody.
    if (result.bestId == 0 && outcome.nearest)
        tell("no match: the nearest person, " + std::to_string(outcome.nearest->id) + " (" +
             outcome.nearest->name + "), scored " + ScoreText(outcome.nearest->score) +
             ", certainty " + CertaintyWord(CertaintyOf(outcome.nearest->strangerShare)) + " (" +
             ShareText(outcome.nearest->strangerShare) + " of strangers come as near)");

    if (options.json) {
        PrintJson(photoPath, options, outcome);
    } else if (!noneCompared) {
        if (options.labelled) std::cout << photoPath << ":\n";
        PrintText(report, options, outcome);
    }
    if (noneCompared) return kError;
    return outcome.matched ? kMatched : kNoMatch;
}

int RunRecognise(const CommandLine& args) {
    const std::vector<std::string>& photos = args.Positional();
    if (photos.empty()) throw UsageError("no photo given");
    Options options;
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
        "PHOTO...",
        "Finds the face in each photo and matches it against every person enrolled in the\n"
        "working folder, as the Recognize dialog does, then prints the match report or\n"
        "\"Sorry No Face was found\"; with several photos, each report is headed by its\n"
        "photo's path. The score is the sum of six distances in the person's own\n"
        "normalised eigen space (0 for a strong match); the lowest score wins.\n"
        "Persons whose stored faces cannot be used are skipped and counted on standard\n"
        "error. Exit code: 0 a match, 1 no match, 2 an error (the photo cannot be read or\n"
        "shows no face, the database cannot be used, or no enrolled person could be\n"
        "compared). With several photos: 2 if any photo had an error, else 1 if any had\n"
        "no match, else 0.",
        {{"json", "",
          "print one JSON line per photo: match, score, persons, and \"skipped\" (a count)\n"
          "                  when persons were skipped; with several photos also \"photo\",\n"
          "                  and \"error\" for a photo that could not be matched"},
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
