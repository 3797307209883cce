#include "recognition/RecognizeEngine.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "face/EigenAnalysis.h"
#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "platform/ImageWindows.h"
#include "platform/MessageBox.h"
#include "recognition/LbpMatcher.h"
#include "recognition/StoredFaces.h"

namespace {

std::vector<float> Project(const cv::Mat& face, const cv::Mat& average,
                           const std::array<cv::Mat, CRecognizeEngine::kEigenCount>& eigenFaces) {
    EigenSpace space;
    space.average = average;
    space.eigenFaces.assign(eigenFaces.begin(), eigenFaces.end());
    return EigenDecomposite(face, space);
}

}  // namespace

void CRecognizeEngine::SetupPaths(const std::string& cascadePath) {
    const FileLocations locations = DeriveFileLocations(cascadePath);
    m_cascadePath = locations.cascadePath;
    m_dbPath = locations.dbPath;
    m_imagesPath = locations.imagesPath;
}

bool CRecognizeEngine::OpenDatabase() {
    m_db.Open(m_dbPath.c_str());
    PersonStore store(m_db, m_imagesPath);
    if (const std::string problem = store.OpenFolder(); !problem.empty()) {
        AfxMessageBox(problem);
        return false;
    }
    if (!store.HasTables()) {
        AfxMessageBox("No Database Exist to Match the Image");
        return false;
    }
    return true;
}

cv::Mat CRecognizeEngine::ScaleImage(const cv::Mat& picture) {
    return FaceDetector::ScaleImage(picture);
}

cv::Mat CRecognizeEngine::DetectFace(cv::Mat& picture, const std::string& photoPath) const {
    FaceDetector detector;
    if (!detector.LoadCascade(m_cascadePath)) return {};
    cv::Mat face = detector.DetectFace(picture, nullptr);
    // Without a face there is nothing defined to compare; matching it would report a stranger.
    if (face.empty())
        AfxMessageBox("No face was found in the picture" +
                      (photoPath.empty() ? std::string() : ": " + photoPath));
    return face;
}

bool CRecognizeEngine::BuildEigenSpace(int id, std::string& problem) {
    StoredFaces faces;
    if (!ReadStoredFaces(PersonStore(m_db, m_imagesPath), id, faces, problem)) return false;

    const EigenSpace space = CalcEigenSpace(faces, kEigenCount);
    if (TooMuchAlike(space)) {
        problem = "the six stored faces of person " + std::to_string(id) +
                  " are too much alike to compare";
        return false;
    }
    m_average = space.average;
    std::copy(space.eigenFaces.begin(), space.eigenFaces.end(), m_eigenFaces.begin());
    m_coeffs = DecomposeFaces(faces, space);
    m_normCoeffs = NormaliseColumns(m_coeffs);
    return true;
}

MatchResult CRecognizeEngine::MatchFace(const cv::Mat& testFace) {
    MatchResult result;
    // No face was found in the picture, and DetectFace has said so: nothing defined to compare.
    if (testFace.empty()) return result;
    if (m_method == MatchMethod::Lbp) {
        MatchLbp(testFace, result);
    } else {
        for (const int id : PersonStore(m_db, m_imagesPath).PersonIds()) {
            MatchResult::Person person;
            person.id = id;
            if (BuildEigenSpace(person.id, person.skipped)) {
                const std::vector<float> coeffs = Project(testFace, m_average, m_eigenFaces);
                std::copy(coeffs.begin(), coeffs.end(), m_probeCoeffs.begin());
                m_normProbeCoeffs = NormaliseProbe(m_coeffs, m_probeCoeffs);
                person.score = PersonScore(m_normCoeffs, m_normProbeCoeffs);
                if (person.score < result.bestScore) {
                    result.bestScore = person.score;
                    result.bestId = person.id;
                }
            }
            result.persons.push_back(person);
        }
    }

    if (result.bestId == 0) {
        AfxMessageBox(kNoMatchMessage);
    } else {
        ShowMatch(result.bestId);
    }
    return result;
}

void CRecognizeEngine::ShowMatch(int id) {
    PersonStore store(m_db, m_imagesPath);
    const PersonDetails details = store.FindPerson(id).value_or(PersonRow{}).details;
    const std::string report = " Face Found\n\n Name: " + details.name +
                               " \n\n Address: " + details.address +
                               " \n\n Occupation: " + details.occupation +
                               " \n\n Extra Information: " + details.otherinfo + " \n\n" +
                               (m_method == MatchMethod::Described
                                    ? ""
                                    : " Matched by: " + MatchMethodName(m_method) + " \n\n");

    // A missing photograph only leaves the window out; the details are still reported.
    const cv::Mat photo = store.ReadImage(store.PhotoPath(id));
    if (!photo.empty()) ShowImageWindow("Image Match", ScaleImage(photo));
    AfxMessageBox(report);
}

void CRecognizeEngine::MatchLbp(const cv::Mat& testFace, MatchResult& result) {
    PersonStore store(m_db, m_imagesPath);
    const LbpFeatures probe = LbpMatcher::Features(testFace);
    std::vector<double> distances;
    std::vector<size_t> compared;  // index into result.persons of each distance
    for (const int id : store.PersonIds()) {
        MatchResult::Person person;
        person.id = id;
        StoredFaces faces;
        if (ReadStoredFaces(store, id, faces, person.skipped)) {
            distances.push_back(LbpMatcher::Distance(LbpMatcher::Person(faces), probe));
            compared.push_back(result.persons.size());
        }
        result.persons.push_back(person);
    }
    const std::vector<double> scores = LbpMatcher::RelativeScores(distances);
    for (size_t i = 0; i < scores.size(); ++i) {
        MatchResult::Person& person = result.persons[compared[i]];
        person.score = scores[i];
        if (person.score < LbpMatcher::kThreshold && person.score < result.bestScore) {
            result.bestScore = person.score;
            result.bestId = person.id;
        }
    }
}
