#include <iostream>

#include <opencv2/imgcodecs.hpp>

#include "cli/CommonOptions.h"
#include "cli/JsonText.h"
#include "cli/SubCommand.h"
#include "cli/WorkingFolder.h"
#include "db/DbException.h"
#include "face/ImageFile.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "recognition/RecognizeEngine.h"

namespace {

constexpr int kMatched = 0;
constexpr int kNoMatch = 1;
constexpr int kError = 2;

void PrintJson(const MatchResult& result) {
    const bool matched = result.bestId != 0;
    std::cout << "{\"match\": " << (matched ? std::to_string(result.bestId) : "null")
              << ", \"score\": " << (matched ? JsonNumber(result.bestScore) : "null")
              << ", \"persons\": [";
    for (std::size_t i = 0; i < result.persons.size(); ++i) {
        const MatchResult::Person& person = result.persons[i];
        std::cout << (i ? ", " : "") << "{\"id\": " << person.id;
        if (person.skipped.empty())
            std::cout << ", \"score\": " << JsonNumber(person.score) << "}";
        else
            std::cout << ", \"score\": null, \"skipped\": " << JsonString(person.skipped) << "}";
    }
    std::cout << "]}\n";
}

// Matches the photo and prints the outcome; returns the exit code.
int Recognise(const CommandLine& args, const std::string& photoPath) {
    const FileLocations locations = WorkingLocations(args);
    CRecognizeEngine engine;
    engine.m_cascadePath = locations.cascadePath;
    engine.m_dbPath = locations.dbPath;
    engine.m_imagesPath = locations.imagesPath;
    if (!engine.OpenDatabase()) return kError;

    const cv::Mat photo = ReadPhoto(photoPath);
    if (photo.empty()) {
        AfxMessageBox("Could not read picture: " + photoPath);
        return kError;
    }
    cv::Mat picture = CRecognizeEngine::ScaleImage(photo).clone();
    const cv::Mat face = engine.DetectFace(picture);
    if (face.empty()) return kError;

    // Matching's messages are its result (the report or "Sorry No Face was found"): they go to
    // standard output rather than with the other messages.
    MessageRecorder kept;
    const MatchResult result = engine.MatchFace(face);
    if (args.Has("json")) {
        PrintJson(result);
    } else {
        for (const std::string& text : kept.Messages()) std::cout << text << "\n";
        for (const MatchResult::Person& person : result.persons) {
            if (!person.skipped.empty())
                std::cerr << "person " << person.id << " skipped: " << person.skipped << "\n";
        }
    }
    return result.bestId != 0 ? kMatched : kNoMatch;
}

int RunRecognise(const CommandLine& args) {
    if (args.Positional().size() != 1)
        throw UsageError("expected 1 photo, got " + std::to_string(args.Positional().size()));
    int code = kError;
    try {
        code = Recognise(args, args.Positional()[0]);
    } catch (const DbException& error) {
        AfxMessageBox(error.Message());
    }
    return code;
}

}  // namespace

SubCommand RecogniseCommand() {
    return {"recognise",
            "PHOTO",
            "Finds the face in the photo and matches it against every person enrolled in the\n"
            "working folder, as the Recognize dialog does, then prints the match report or\n"
            "\"Sorry No Face was found\". Exit code: 0 a match, 1 no match, 2 an error.",
            {{"json", "", "print one JSON object: match, score, persons"},
             DataOption(),
             CascadeOption()},
            RunRecognise};
}
