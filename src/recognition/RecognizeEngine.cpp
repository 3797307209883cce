/*
 * Runs a match from the photograph to the named person. Both methods list the person ids, obtain
 * the process's gallery, refresh it while comparing each entry handed over, and save what changed
 * to the cache file. The eigen method scores an entry at once and picks the lowest score
 * afterwards; the lbp method gathers distances first, because its scores and threshold are worked
 * out over the persons together. SetupPaths and a successful OpenProblem must come before a match,
 * since the paths and the open database are shared by the steps.
 */
#include "recognition/RecognizeEngine.h"

#include <optional>
#include <span>

#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "platform/Progress.h"
#include "recognition/CacheFile.h"
#include "recognition/Gallery.h"
#include "recognition/GalleryEntry.h"
#include "recognition/LbpGallery.h"
#include "recognition/LbpMatcher.h"
#include "recognition/Ranking.h"

void CRecognizeEngine::SetupPaths(const std::string& cascadePath) {
    const FileLocations locations = DeriveFileLocations(cascadePath);
    m_cascadePath = locations.cascadePath;
    m_dbPath = locations.dbPath;
    m_imagesPath = locations.imagesPath;
    m_cachePath = locations.cachePath;
}

std::string CRecognizeEngine::OpenProblem() {
    PersonStore store(m_db, m_imagesPath);
    if (std::string problem = store.Open(m_dbPath, PersonStore::IfMissing::Leave); !problem.empty())
        return problem;
    // The open check comes first, so the tables are not asked for on a database that was left
    // unopened because its file is missing.
    return m_db.IsOpen() && store.HasTables() ? std::string() : kNoDatabaseMessage;
}

cv::Mat CRecognizeEngine::ScaleImage(const cv::Mat& picture) {
    return FaceDetector::ScaleImage(picture);
}

CRecognizeEngine::DetectedFace CRecognizeEngine::DetectFace(const cv::Mat& photo,
                                                            cv::Mat& picture) const {
    const FaceDetector::ScaledPhoto scaled = FaceDetector::ScalePhoto(photo);
    picture = scaled.picture;
    FaceDetector detector;
    DetectedFace found;
    found.cascadeLoaded = detector.LoadCascadeContent(FaceDetector::ReadCascadeFile(m_cascadePath));
    if (!found.cascadeLoaded) return found;
    const FaceDetector::PictureFaces faces = detector.FindFaces(scaled);
    picture = faces.picture;
    found.boxes = faces.faces;
    // Assigning a cv::Mat shares its pixels, so the clone has to be made before OutlineAndCut
    // draws into picture; afterwards the outlines would show in searched too.
    if (!found.boxes.empty()) found.searched = picture.clone();
    found.face = FaceDetector::OutlineAndCut(picture, faces.faces, nullptr);
    return found;
}

namespace {

// The gallery the process keeps for the store; in a new process, filled from the cache file. Null
// when the operator cancelled the reading (the gallery is then left as it was).
std::shared_ptr<Gallery> KeptGallery(const std::string& dbPath, const std::string& imagesPath,
                                     const std::string& cachePath, bool showProgress) {
    const std::shared_ptr<Gallery> gallery = SharedGallery(IdentifyStore(dbPath, imagesPath));
    // A gallery that already has entries is used as it is, so the file is read at most until
    // something has filled the gallery, not at each match.
    if (gallery->Empty() && !cachePath.empty()) {
        std::optional<ProgressScope> progress;
        if (showProgress) progress.emplace(kReadingCacheText);
        std::optional<CacheContents> cached =
            ReadCacheFile(cachePath, progress ? &*progress : nullptr);
        if (progress && progress->Cancelled()) return nullptr;
        // A cache file written for another database or images folder is ignored, and the gallery
        // stays empty for the refresh to fill.
        if (cached && cached->identity == gallery->Identity())
            gallery->Adopt(std::move(cached->entries));
    }
    return gallery;
}

// What changed since the last save, into the cache file (the lbp data too when given). A cache
// file that cannot be written, or whose writing the operator cancelled, only costs the next
// process time.
void SaveCache(Gallery& gallery, LbpGallery* lbp, const std::string& cachePath) {
    const bool lbpChanged = lbp && lbp->Changed();
    if (cachePath.empty() || (!gallery.Changed() && !lbpChanged)) return;
    // Held in a local until the write is over, because the persons and the decision are passed on
    // from it. Without lbp changes an empty one is passed.
    const CachedLbp saving = lbpChanged ? lbp->ForSaving() : CachedLbp{};
    ProgressScope progress(kSavingCacheText);
    if (!WriteCacheFile(cachePath, gallery.Identity(), gallery.Entries(), saving.persons,
                        saving.decision, &progress)
             .written)
        return;
    // Marked after a successful write only; a failed or cancelled one leaves the changes pending,
    // so the next match tries to save them again.
    gallery.MarkSaved();
    if (lbpChanged) lbp->MarkSaved();
}

// One refresh of the gallery for a match, whichever the method: every current entry handed to
// `use` (with result.persons sized for it), and when the operator cancelled, no persons and
// `cancelled` set.
Gallery::Refreshed RefreshForMatch(Gallery& gallery, const PersonStore& store,
                                   const std::vector<int>& ids, const Gallery::EntryUse& use,
                                   Gallery::Faces faces, MatchResult& result) {
    // Sized before the refresh because `use` may run on several threads: each call writes its own
    // element, and growing the vector meanwhile would move the elements under the others.
    result.persons.resize(ids.size());
    ProgressScope progress("Comparing the face with the enrolled persons");
    const Gallery::Refreshed refreshed = gallery.Refresh(store, ids, use, &progress, faces);
    if (refreshed.complete) {
        result.rebuilt = refreshed.rebuilt;
    } else {
        result.persons.clear();
        result.cancelled = true;
    }
    return refreshed;
}

}  // namespace

void CRecognizeEngine::StartReadingGallery() {
    // The thread reads the path members through this, so they must be set before and left alone
    // until it ends. The future of std::async waits for its thread when destroyed, and m_reading,
    // declared last, is destroyed first, while the paths still exist.
    m_reading = std::async(std::launch::async,
                           [this] { KeptGallery(m_dbPath, m_imagesPath, m_cachePath, false); });
}

std::shared_ptr<Gallery> CRecognizeEngine::GalleryForMatch() {
    // Waits for the reading begun earlier and rethrows here what it threw. After get the future is
    // no longer valid, so later matches skip this. If the gallery is still empty, KeptGallery
    // reads the file now, with progress the operator can cancel.
    if (m_reading.valid()) m_reading.get();
    return KeptGallery(m_dbPath, m_imagesPath, m_cachePath, true);
}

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
    const std::shared_ptr<Gallery> gallery = GalleryForMatch();
    if (!gallery) {
        result.cancelled = true;
        return result;
    }

    // The callback's i is the place in ids and in result.persons alike, so the results keep the
    // order of PersonIds whichever thread finishes first.
    const Gallery::Refreshed refreshed = RefreshForMatch(
        *gallery, store, ids,
        [&](std::size_t i, const GalleryEntry& entry) {
            MatchResult::Person& person = result.persons[i];
            person.id = entry.id;
            person.skipped = entry.skipped;
            if (person.skipped.empty()) person.score = ScoreEntry(entry, face);
        },
        Gallery::Faces::Read, result);
    // Saved before the test for cancelling, so that entries brought up to date before the operator
    // stopped the run need not be worked out again.
    SaveCache(*gallery, nullptr, m_cachePath);
    if (!refreshed.complete) return result;
    ChooseBest(result);
    return result;
}

void CRecognizeEngine::MatchLbp(const cv::Mat& testFace, MatchResult& result) {
    const LbpProbe probe = LbpMatcher::Probe(testFace);
    PersonStore store(m_db, m_imagesPath);
    const std::vector<int> ids = store.PersonIds();
    const std::shared_ptr<Gallery> gallery = GalleryForMatch();
    if (!gallery) {
        result.cancelled = true;
        return;
    }
    const std::shared_ptr<LbpGallery> kept = SharedLbpGallery(gallery);
    // The file's lbp part is asked for once per kept LbpGallery; later matches go on with what is
    // in memory.
    if (kept->TakeFromFileOnce() && !m_cachePath.empty()) {
        ProgressScope progress(kReadingCacheText);
        std::optional<CachedLbp> cached = ReadCacheLbp(m_cachePath, &progress);
        if (progress.Cancelled()) {
            // Gives back the single try just used up, or a cancelled reading would keep later
            // matches from reading the file.
            kept->TakeFromFileAgain();
            result.cancelled = true;
            return;
        }
        if (cached && cached->identity == gallery->Identity()) kept->Adopt(std::move(*cached));
    }
    MatchLbpOn(*gallery, *kept, store, ids, probe, result);
    SaveCache(*gallery, kept.get(), m_cachePath);
}

void CRecognizeEngine::MatchLbpOn(Gallery& gallery, LbpGallery& kept, const PersonStore& store,
                                  const std::vector<int>& ids, const LbpProbe& probe,
                                  MatchResult& result) {
    LbpGallery::Pass pass(kept, ids.size());
    // Points to persons held by the pass, so these pointers must not be used after it has let them
    // go. A null entry marks a person who could not be compared.
    std::vector<const LbpPerson*> compared(ids.size(), nullptr);
    // One block of kFacesPerPerson distances for each id, skipped persons included. With six faces
    // each, the person at place 2 owns elements 12 to 17, so threads working on different persons
    // never write to the same element.
    std::vector<double> faceDistances(ids.size() * kFacesPerPerson);

    const Gallery::Refreshed refreshed = RefreshForMatch(
        gallery, store, ids,
        [&](std::size_t i, const GalleryEntry& entry) {
            MatchResult::Person& person = result.persons[i];
            person.id = entry.id;
            // Fills person.skipped when there is nothing to compare. RankLbp later asks for the
            // turned distance of persons without such a reason, and the pointer is followed there
            // unchecked, so null and a reason must go together.
            compared[i] = pass.Person(store, i, entry, person.skipped);
            if (compared[i])
                LbpMatcher::FaceDistances(*compared[i], probe.face,
                                          FacesOf(std::span(faceDistances), i));
        },
        Gallery::Faces::Unread, result);
    // Before Keep, while the pass still holds every person compared.
    if (refreshed.complete)
        RankLbp(
            result, faceDistances,
            [&](std::size_t i) { return LbpMatcher::TurnedDistance(*compared[i], probe); },
            pass.Decision(ids));
    pass.Keep(ids, gallery, refreshed.complete);
}
