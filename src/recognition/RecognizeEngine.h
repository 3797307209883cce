#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "db/DbConnection.h"
#include "face/FaceFormat.h"
#include "recognition/MatchMethod.h"
#include "recognition/MatchResult.h"

class Gallery;
class LbpGallery;
class PersonStore;
struct LbpProbe;

// What the operator is told when nobody matched (the program's own words, kept as they are).
inline constexpr const char* kNoMatchMessage = "Sorry No Face was found";
// What the operator is told when the picture shows no face; the Recognize dialog adds ": " and
// the photograph's path.
inline constexpr const char* kNoFaceMessage = "No face was found in the picture";
// What the operator is told when face.db holds no persons' tables.
inline constexpr const char* kNoDatabaseMessage = "No Database Exist to Match the Image";
// The progress of reading and of writing the cache file.
inline constexpr const char* kReadingCacheText = "Reading what was kept of the enrolled persons";
inline constexpr const char* kSavingCacheText = "Keeping what was learnt of the enrolled persons";

// The recognition engine: matches a test face against every person in face.db, in each person's
// eigen space rebuilt from the face images stored at enrolment. It shows nothing: it answers,
// and the Recognize dialog (which derives from it) and the command-line tool tell the operator.
//
// What a person's space depends on is computed once and kept, in memory for the process and in
// the cache file beside face.db, for as long as the person's stored face files are unchanged;
// the scores are then the rebuild's (ReferenceMatch.h) within rounding, on all cores.
//
//     CRecognizeEngine engine;
//     engine.SetupPaths(cascadePath);
//     if (const std::string problem = engine.OpenProblem(); !problem.empty()) return;
//     cv::Mat picture;
//     const MatchResult result =
//         engine.FindBestMatch(engine.DetectFace(cv::imread(path), picture).face);
//     // result.bestId: the person to report (MatchReportText), or 0 (kNoMatchMessage)
//
// Database failures leave as DbException; the caller that started the command shows them.
class CRecognizeEngine {
public:
    static constexpr int kFaceSize = kFaceSide;

    CRecognizeEngine() = default;
    virtual ~CRecognizeEngine() = default;
    CRecognizeEngine(const CRecognizeEngine&) = delete;
    CRecognizeEngine& operator=(const CRecognizeEngine&) = delete;

    // Keeps the cascade path and derives the database and images paths from it.
    void SetupPaths(const std::string& cascadePath);
    // Opens face.db, never creating it, and its folder (PersonStore::Open). Returns why there is
    // nothing to match against: why the folder cannot be used, or kNoDatabaseMessage when
    // face.db or either table is missing; empty when matching can start.
    std::string OpenProblem();

    // The detection pipeline, Recognize variant.
    static cv::Mat ScaleImage(const cv::Mat& picture);
    // What DetectFace found.
    struct DetectedFace {
        // False when the cascade file gives no cascade (FaceDetector::kCascadeError); nothing
        // was searched then.
        bool cascadeLoaded = false;
        cv::Mat face;  // the normalised face (100 x 100, 8-bit grey); empty when none was found
        std::vector<cv::Rect> boxes;  // every face found, in the detector's order
        cv::Mat searched;             // the picture searched, before any outline was drawn
    };
    // Scales the photo for the search (FaceDetector::ScalePhoto), leaves the picture searched in
    // picture with every face outlined and gives the normalised face of the first one.
    DetectedFace DetectFace(const cv::Mat& photo, cv::Mat& picture) const;

    // Compares the test face (100 x 100, 8-bit grey) with every enrolled person and names the
    // best one; it shows nothing. A person whose face images cannot be read is skipped. An empty
    // test face (DetectFace found none) is compared with nobody. A long run shows its progress;
    // the operator may cancel it.
    MatchResult FindBestMatch(const cv::Mat& testFace);
    // Starts reading the cache file into the process's gallery on a thread of its own, so that
    // a fresh process reads it while the face is found; the next FindBestMatch waits for it.
    // Without progress: nothing to cancel, the match that follows shows its own.
    void StartReadingGallery();

    // The eigenface score unless the operator chose another.
    MatchMethod m_method = MatchMethod::Eigen;

    std::string m_imagesPath;
    std::string m_dbPath;
    std::string m_cascadePath;
    std::string m_cachePath;  // the cache file; when empty, what is kept stays in memory
    DbConnection m_db;

private:
    // The process's gallery for the store after any reading begun by StartReadingGallery, filled
    // from the cache file in a new process (shown as progress); null when that was cancelled.
    std::shared_ptr<Gallery> GalleryForMatch();
    // FindBestMatch by the lbp method: on the gallery the eigen method keeps (the same persons,
    // skips, cache file, progress and cancelling), with each person's lbp data kept in memory
    // while their face files are unchanged; the result is FindBestMatchLbpReference's.
    void MatchLbp(const cv::Mat& testFace, MatchResult& result);
    // Its pass over the gallery and the kept lbp data, which it holds until it returns.
    static void MatchLbpOn(Gallery& gallery, LbpGallery& kept, const PersonStore& store,
                           const std::vector<int>& ids, const LbpProbe& probe, MatchResult& result);

    std::future<void> m_reading;  // StartReadingGallery's
};
