#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "db/DbConnection.h"
#include "face/CoeffTable.h"
#include "recognition/FaceDots.h"
#include "recognition/LbpDecision.h"
#include "recognition/LbpMatcher.h"
#include "recognition/MatchMethod.h"
#include "recognition/MatchScore.h"

// What one matching run found: the best person (0 when nobody matched) and how each enrolled
// person fared, in row order.
struct MatchResult {
    struct Person {
        int id = 0;
        double score = 0.0;
        std::string skipped;  // why the person could not be compared; empty when compared
        // lbp: the estimated share of strangers' photos whose best score in this gallery is
        // below this score (LbpDecision::StrangerShare): how unlike a stranger this is. 1 for
        // the eigen method, which does not estimate it.
        double strangerShare = 1.0;
    };

    int bestId = 0;
    double bestScore = kNoMatchScore;
    // lbp: another person whose score was also below the threshold, the nearer of them (a
    // look-alike, or the same person enrolled twice); 0 when none.
    int nearlyAsCloseId = 0;
    std::vector<Person> persons;
    // The operator cancelled the run: nobody is reported and persons is empty.
    bool cancelled = false;
    // Persons whose stored faces were read from their files in this run; the others' came from
    // what recognition keeps (in memory or in the cache file).
    int rebuilt = 0;
};

// What the operator is told when nobody matched (the program's own words, kept as they are).
inline constexpr const char* kNoMatchMessage = "Sorry No Face was found";

// The recognition engine: matches a test face against every person in face.db, in each person's
// eigen space rebuilt from the face images stored at enrolment. It needs no dialog; the
// Recognize dialog derives from it and adds its buttons.
//
// What a person's space depends on is computed once and kept, in memory for the process and in
// the cache file beside face.db, for as long as the person's stored face files are unchanged;
// the scores are then the rebuild's (FindBestMatchReference) within rounding, on all cores.
//
//     CRecognizeEngine engine;
//     engine.SetupPaths(cascadePath);
//     if (!engine.OpenDatabase()) return;
//     cv::Mat picture = CRecognizeEngine::ScaleImage(cv::imread(path)).clone();
//     cv::Mat face = engine.DetectFace(picture);
//     if (!face.empty()) engine.MatchFace(face);
//
// Database failures leave as DbException; the caller that started the command shows them.
class CRecognizeEngine {
public:
    static constexpr int kFaceCount = kCoeffRows;
    static constexpr int kEigenCount = kCoeffColumns;
    static constexpr int kFaceSize = 100;

    CRecognizeEngine() = default;
    virtual ~CRecognizeEngine() = default;
    CRecognizeEngine(const CRecognizeEngine&) = delete;
    CRecognizeEngine& operator=(const CRecognizeEngine&) = delete;

    // Keeps the cascade path and derives the database and images paths from it.
    void SetupPaths(const std::string& cascadePath);
    // Opens face.db, never creating it, and its folder (PersonStore::Open). When the folder
    // cannot be used, or face.db or either table is missing ("No Database Exist to Match the
    // Image"), the operator is told so and the result is false.
    bool OpenDatabase();

    // The detection pipeline, Recognize variant.
    static cv::Mat ScaleImage(const cv::Mat& picture);
    // Outlines every face in the picture and returns the normalised face of the first one. When
    // there is none the operator is told so, with the photograph's path when given, and the
    // result is empty.
    cv::Mat DetectFace(cv::Mat& picture, const std::string& photoPath = {}) const;

    // Compares the test face (100 x 100, 8-bit grey) with every enrolled person and shows the
    // best one, or "Sorry No Face was found". A person whose face images cannot be read is
    // skipped. An empty test face (DetectFace found none and said so) is compared with nobody.
    // A long run shows its progress; when the operator cancels it, nothing is shown.
    MatchResult MatchFace(const cv::Mat& testFace);
    // What MatchFace finds, without showing it.
    MatchResult FindBestMatch(const cv::Mat& testFace);
    // The same, by the rebuild of every person's eigen space from the stored faces, one person
    // after another, into the fields below: what FindBestMatch is checked against.
    MatchResult FindBestMatchReference(const cv::Mat& testFace);
    // The rebuild's scores of the given persons, in their order.
    std::vector<MatchResult::Person> ScoreReference(const cv::Mat& testFace,
                                                    const std::vector<int>& ids);
    // Rebuilds the person's eigen space into the fields below from the stored face images. False
    // with the reason when one of them is missing or is no face image.
    bool BuildEigenSpace(int id, std::string& problem);
    // Shows the person's photograph in "Image Match" and the details in a message box.
    void ShowMatch(int id);
    // The local binary pattern comparison of every enrolled person, for FindBestMatch: on the
    // gallery the eigen method keeps (the same persons, skips, cache file, progress and
    // cancelling), with each person's lbp data kept in memory while their face files are
    // unchanged; the result is FindBestMatchLbpReference's.
    void MatchLbp(const cv::Mat& testFace, MatchResult& result);
    // The same, every person's stored faces read from their files and compared one after another:
    // what MatchLbp is checked against.
    MatchResult FindBestMatchLbpReference(const cv::Mat& testFace);
    // A person as the one-at-a-time lbp comparison leaves them: their result (the score not yet
    // set) and their faces' distances from the test face as it is.
    struct LbpCompared {
        MatchResult::Person person;
        std::array<double, kFacesPerPerson> faceDistances{};
    };
    // The given persons (in their order) compared that way.
    std::vector<LbpCompared> LbpDistancesReference(const LbpFeatures& probe,
                                                   const std::vector<int>& ids);
    // RankLbp for persons compared that way, into result's persons, the nearest persons' faces
    // read again to compare them with the turned test face.
    void RankLbpReference(const LbpProbe& probe, const std::vector<LbpCompared>& compared,
                          MatchResult& result);
    // Turns the lbp face distances of the persons compared (kFacesPerPerson for each of
    // result.persons, in their order) into the lbp method's scores (LbpMatcher::Scores;
    // turnedDistance(i) gives result.persons[i]'s distance from the turned test face) and names
    // the lowest one below the decision's threshold.
    static void RankLbp(MatchResult& result, std::span<const double> faceDistances,
                        const std::function<double(std::size_t)>& turnedDistance,
                        const LbpDecision& decision);

    // The person being compared at the moment; rebuilt for each person.
    std::array<cv::Mat, kEigenCount> m_eigenFaces;  // 100 x 100, 32-bit float, one channel
    cv::Mat m_average;                              // 100 x 100, 32-bit float, one channel
    CoeffTable m_coeffs{};
    ProbeCoeffs m_probeCoeffs{};
    CoeffTable m_normCoeffs{};
    ProbeCoeffs m_normProbeCoeffs{};

    // the eigenface score unless the operator chose another.
    MatchMethod m_method = MatchMethod::Eigen;

    std::string m_imagesPath;
    std::string m_dbPath;
    std::string m_cascadePath;
    std::string m_cachePath;  // the cache file; when empty, what is kept stays in memory
    DbConnection m_db;
};
