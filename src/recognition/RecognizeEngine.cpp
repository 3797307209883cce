#include "recognition/RecognizeEngine.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include <opencv2/imgproc.hpp>

#include "face/EigenAnalysis.h"
#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "platform/ImageWindows.h"
#include "platform/MessageBox.h"
#include "platform/Progress.h"
#include "recognition/CacheFile.h"
#include "recognition/Gallery.h"
#include "recognition/GalleryEntry.h"
#include "recognition/LbpGallery.h"
#include "recognition/LbpMatcher.h"
#include "recognition/PersonSpace.h"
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
    m_cachePath = locations.cachePath;
}

bool CRecognizeEngine::OpenDatabase() {
    PersonStore store(m_db, m_imagesPath);
    if (const std::string problem = store.Open(m_dbPath, PersonStore::IfMissing::Leave);
        !problem.empty()) {
        AfxMessageBox(problem);
        return false;
    }
    if (!m_db.IsOpen() || !store.HasTables()) {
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
    PersonSpace person;
    if (!ReadStoredFaces(PersonStore(m_db, m_imagesPath), id, faces, problem) ||
        !RebuildSpace(id, faces, person, problem))
        return false;
    m_average = person.space.average;
    std::copy(person.space.eigenFaces.begin(), person.space.eigenFaces.end(), m_eigenFaces.begin());
    m_coeffs = person.coeffs;
    m_normCoeffs = person.normCoeffs;
    return true;
}

namespace {

// The lowest score wins, strictly below the best so far, so among equal scores the first person
// in row order; a score of kNoMatchScore or more never wins.
void ChooseBest(MatchResult& result) {
    for (const MatchResult::Person& person : result.persons) {
        if (person.skipped.empty() && person.score < result.bestScore) {
            result.bestScore = person.score;
            result.bestId = person.id;
        }
    }
}

}  // namespace

MatchResult CRecognizeEngine::MatchFace(const cv::Mat& testFace) {
    const MatchResult result = FindBestMatch(testFace);
    // No face was found in the picture, and DetectFace has said so: nothing defined to compare.
    if (testFace.empty() || result.cancelled) return result;
    if (result.bestId == 0) {
        AfxMessageBox(kNoMatchMessage);
    } else {
        ShowMatch(result.bestId);
    }
    return result;
}

namespace {

// The distances of person i's faces, among every person's.
template <typename Distance>
std::span<Distance> FacesOf(std::span<Distance> faceDistances, std::size_t i) {
    return faceDistances.subspan(i * kFacesPerPerson, kFacesPerPerson);
}

// The gallery the process keeps for the store; in a new process, filled from the cache file.
std::shared_ptr<Gallery> KeptGallery(const std::string& dbPath, const std::string& imagesPath,
                                     const std::string& cachePath) {
    const std::shared_ptr<Gallery> gallery = SharedGallery(IdentifyStore(dbPath, imagesPath));
    if (gallery->Empty() && !cachePath.empty()) {
        std::optional<CacheContents> cached = ReadCacheFile(cachePath);
        if (cached && cached->identity == gallery->Identity())
            gallery->Adopt(std::move(cached->entries));
    }
    return gallery;
}

// A cache file that cannot be written only costs the next process time.
void SaveGallery(Gallery& gallery, const std::string& cachePath) {
    if (gallery.Changed() && !cachePath.empty() &&
        WriteCacheFile(cachePath, gallery.Identity(), gallery.Entries()))
        gallery.MarkSaved();
}

// One refresh of the gallery for a match, whichever the method: every current entry handed to
// `use` (with result.persons sized for it), the cache file saved, and when the operator
// cancelled, no persons and `cancelled` set.
Gallery::Refreshed RefreshForMatch(Gallery& gallery, const PersonStore& store,
                                   const std::vector<int>& ids, const std::string& cachePath,
                                   const Gallery::EntryUse& use, Gallery::Faces faces,
                                   MatchResult& result) {
    result.persons.resize(ids.size());
    ProgressScope progress("Comparing the face with the enrolled persons");
    const Gallery::Refreshed refreshed = gallery.Refresh(store, ids, use, &progress, faces);
    SaveGallery(gallery, cachePath);
    if (refreshed.complete) {
        result.rebuilt = refreshed.rebuilt;
    } else {
        result.persons.clear();
        result.cancelled = true;
    }
    return refreshed;
}

}  // namespace

MatchResult CRecognizeEngine::FindBestMatch(const cv::Mat& testFace) {
    MatchResult result;
    if (testFace.empty()) return result;
    if (m_method == MatchMethod::Lbp) {
        MatchLbp(testFace, result);
        return result;
    }
    const PreparedFace face(testFace);
    PersonStore store(m_db, m_imagesPath);
    const std::vector<int> ids = store.PersonIds();
    const std::shared_ptr<Gallery> gallery = KeptGallery(m_dbPath, m_imagesPath, m_cachePath);

    const Gallery::Refreshed refreshed = RefreshForMatch(
        *gallery, store, ids, m_cachePath,
        [&](std::size_t i, const GalleryEntry& entry) {
            MatchResult::Person& person = result.persons[i];
            person.id = entry.id;
            person.skipped = entry.skipped;
            if (person.skipped.empty()) person.score = ScoreEntry(entry, face);
        },
        Gallery::Faces::Read, result);
    if (!refreshed.complete) return result;
    ChooseBest(result);
    return result;
}

MatchResult CRecognizeEngine::FindBestMatchReference(const cv::Mat& testFace) {
    MatchResult result;
    if (testFace.empty()) return result;
    result.persons = ScoreReference(testFace, PersonStore(m_db, m_imagesPath).PersonIds());
    result.rebuilt = static_cast<int>(result.persons.size());
    ChooseBest(result);
    return result;
}

std::vector<MatchResult::Person> CRecognizeEngine::ScoreReference(const cv::Mat& testFace,
                                                                  const std::vector<int>& ids) {
    std::vector<MatchResult::Person> persons;
    for (const int id : ids) {
        MatchResult::Person person;
        person.id = id;
        if (BuildEigenSpace(person.id, person.skipped)) {
            const std::vector<float> coeffs = Project(testFace, m_average, m_eigenFaces);
            std::copy(coeffs.begin(), coeffs.end(), m_probeCoeffs.begin());
            m_normProbeCoeffs = NormaliseProbe(m_coeffs, m_probeCoeffs);
            person.score = PersonScore(m_normCoeffs, m_normProbeCoeffs);
        }
        persons.push_back(person);
    }
    return persons;
}

void CRecognizeEngine::ShowMatch(int id) {
    PersonStore store(m_db, m_imagesPath);
    const PersonDetails details = store.FindPerson(id).value_or(PersonRow{}).details;
    const std::string report =
        " Face Found\n\n Name: " + details.name + " \n\n Address: " + details.address +
        " \n\n Occupation: " + details.occupation +
        " \n\n Extra Information: " + details.otherinfo + " \n\n" +
        (m_method == MatchMethod::Eigen ? ""
                                        : " Matched by: " + MatchMethodName(m_method) + " \n\n");

    // A missing photograph only leaves the window out; the details are still reported.
    const cv::Mat photo = store.ReadImage(store.PhotoPath(id));
    if (!photo.empty()) ShowImageWindow("Image Match", ScaleImage(photo));
    AfxMessageBox(report);
}

void CRecognizeEngine::MatchLbp(const cv::Mat& testFace, MatchResult& result) {
    const LbpProbe probe = LbpMatcher::Probe(testFace);
    PersonStore store(m_db, m_imagesPath);
    const std::vector<int> ids = store.PersonIds();
    const std::shared_ptr<Gallery> gallery = KeptGallery(m_dbPath, m_imagesPath, m_cachePath);
    const std::shared_ptr<LbpGallery> kept = SharedLbpGallery(gallery);
    LbpGallery::Run run(*kept, ids.size());
    std::vector<const LbpPerson*> compared(ids.size(), nullptr);
    std::vector<double> faceDistances(ids.size() * kFacesPerPerson);

    const Gallery::Refreshed refreshed = RefreshForMatch(
        *gallery, store, ids, m_cachePath,
        [&](std::size_t i, const GalleryEntry& entry) {
            MatchResult::Person& person = result.persons[i];
            person.id = entry.id;
            compared[i] = run.Person(store, i, entry, person.skipped);
            if (compared[i])
                LbpMatcher::FaceDistances(*compared[i], probe.face,
                                          FacesOf(std::span(faceDistances), i));
        },
        Gallery::Faces::Unread, result);
    // Before Keep, while the run still holds every person compared.
    if (refreshed.complete)
        RankLbp(
            result, faceDistances,
            [&](std::size_t i) { return LbpMatcher::TurnedDistance(*compared[i], probe); },
            run.Decision(ids, compared));
    run.Keep(ids, *gallery, refreshed.complete);
}

MatchResult CRecognizeEngine::FindBestMatchLbpReference(const cv::Mat& testFace) {
    MatchResult result;
    if (testFace.empty()) return result;
    const LbpProbe probe = LbpMatcher::Probe(testFace);
    RankLbpReference(probe,
                     LbpDistancesReference(probe.face, PersonStore(m_db, m_imagesPath).PersonIds()),
                     result);
    return result;
}

std::vector<CRecognizeEngine::LbpCompared> CRecognizeEngine::LbpDistancesReference(
    const LbpFeatures& probe, const std::vector<int>& ids) {
    PersonStore store(m_db, m_imagesPath);
    std::vector<LbpCompared> compared;
    for (const int id : ids) {
        LbpCompared c;
        c.person.id = id;
        StoredFaces faces;
        if (ReadStoredFaces(store, id, faces, c.person.skipped))
            LbpMatcher::FaceDistances(LbpMatcher::Person(faces), probe, c.faceDistances);
        compared.push_back(c);
    }
    return compared;
}

void CRecognizeEngine::RankLbpReference(const LbpProbe& probe,
                                        const std::vector<LbpCompared>& compared,
                                        MatchResult& result) {
    std::vector<double> faceDistances;
    for (const LbpCompared& c : compared) {
        result.persons.push_back(c.person);
        faceDistances.insert(faceDistances.end(), c.faceDistances.begin(), c.faceDistances.end());
    }
    result.rebuilt = static_cast<int>(result.persons.size());
    PersonStore store(m_db, m_imagesPath);
    // The decision from every compared person's faces, read again.
    std::vector<LbpPerson> persons;
    for (const LbpCompared& c : compared) {
        StoredFaces faces;
        std::string problem;
        if (c.person.skipped.empty() && ReadStoredFaces(store, c.person.id, faces, problem))
            persons.push_back(LbpMatcher::Person(faces));
    }
    std::vector<const LbpPerson*> decided;
    for (const LbpPerson& p : persons) decided.push_back(&p);
    RankLbp(
        result, faceDistances,
        [&](std::size_t i) {
            StoredFaces faces;
            std::string problem;
            if (!ReadStoredFaces(store, result.persons[i].id, faces, problem))
                return std::numeric_limits<double>::infinity();
            return LbpMatcher::TurnedDistance(LbpMatcher::Person(faces), probe);
        },
        FitLbpDecision(decided));
}

void CRecognizeEngine::RankLbp(MatchResult& result, std::span<const double> faceDistances,
                               const std::function<double(std::size_t)>& turnedDistance,
                               const LbpDecision& decision) {
    std::vector<double> comparedFaces;
    std::vector<std::size_t> places;  // of the persons compared, in result.persons
    for (std::size_t i = 0; i < result.persons.size(); ++i) {
        if (!result.persons[i].skipped.empty()) continue;
        const std::span<const double> faces = FacesOf(faceDistances, i);
        comparedFaces.insert(comparedFaces.end(), faces.begin(), faces.end());
        places.push_back(i);
    }
    const std::vector<double> scores =
        LbpMatcher::Scores(comparedFaces, kFacesPerPerson,
                           [&](std::size_t compared) { return turnedDistance(places[compared]); });
    double runnerUp = decision.threshold;
    for (std::size_t compared = 0; compared < places.size(); ++compared) {
        MatchResult::Person& person = result.persons[places[compared]];
        person.score = scores[compared];
        person.strangerShare = decision.StrangerShare(person.score);
        if (person.score >= decision.threshold) continue;
        if (person.score < result.bestScore) {
            if (result.bestId != 0) {
                runnerUp = result.bestScore;
                result.nearlyAsCloseId = result.bestId;
            }
            result.bestScore = person.score;
            result.bestId = person.id;
        } else if (person.score < runnerUp) {
            runnerUp = person.score;
            result.nearlyAsCloseId = person.id;
        }
    }
}
