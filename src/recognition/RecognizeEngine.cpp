#include "recognition/RecognizeEngine.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "face/EigenAnalysis.h"
#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "persons/PersonStore.h"
#include "platform/ImageWindows.h"
#include "platform/MessageBox.h"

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
    if (!PersonStore(m_db, m_imagesPath).HasTables()) {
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
    const PersonStore store(m_db, m_imagesPath);
    std::array<cv::Mat, kFaceCount> faces;
    for (int f = 0; f < kFaceCount; ++f) {
        const std::string path = store.ColourFacePath(id, f);
        const cv::Mat loaded = ReadPhoto(path);
        if (loaded.empty()) {
            problem = "cannot read " + path;
            return false;
        }
        if (loaded.size() != cv::Size(kFaceSize, kFaceSize)) {
            problem = "expected a 100 x 100 face in " + path + ", got " +
                      std::to_string(loaded.cols) + " x " + std::to_string(loaded.rows);
            return false;
        }
        cv::cvtColor(loaded, faces[f], cv::COLOR_BGR2GRAY);
    }

    const EigenSpace space = CalcEigenSpace(faces, kEigenCount);
    // Faces that span fewer than five directions leave an eigenface along which none of them
    // spreads: the test face could not be scaled on it, and every face would seem to match.
    if (std::find(space.eigenValues.begin(), space.eigenValues.end(), 0.0f) !=
        space.eigenValues.end()) {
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
    {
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
                               " \n\n Extra Information: " + details.otherinfo + " \n\n";

    // A missing photograph only leaves the window out; the details are still reported.
    const cv::Mat photo = ReadPhoto(store.PhotoPath(id));
    if (!photo.empty()) ShowImageWindow("Image Match", ScaleImage(photo));
    AfxMessageBox(report);
}
