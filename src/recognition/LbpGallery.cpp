/*
 * Keeps each person's LBP data between recognition runs, together with the score threshold fitted
 * to those persons. A run opens a Pass, which holds the gallery's lock for as long as it lives.
 * Person hands out kept data or computes it, Decision fits the threshold again if the persons
 * compared have changed, and Keep merges the new data into the map. Adopt and ForSaving exchange
 * the same state with a cache, and one gallery is shared per process, tied to the Gallery it was
 * made for.
 */
#include "recognition/LbpGallery.h"

#include <algorithm>
#include <utility>

#include <xxhash.h>

#include "face/FaceDetector.h"
#include "persons/PersonStore.h"
#include "recognition/StoredFaces.h"

// The vectors get their full size here, so that Person calls for different indexes write to
// separate slots and never reallocate.
LbpGallery::Pass::Pass(LbpGallery& kept, std::size_t count)
    : m_kept(kept), m_lock(kept.m_mutex), m_computed(count), m_stamps(count), m_handed(count) {}

const LbpPerson* LbpGallery::Pass::Person(const PersonStore& store, std::size_t index,
                                          const GalleryEntry& entry, std::string& problem) {
    m_stamps[index] = entry.stamps;
    // Only read here: the map changes in Keep, after the refresh.
    if (const auto kept = m_kept.m_persons.find(entry.id);
        kept != m_kept.m_persons.end() && kept->second.stamps == entry.stamps) {
        ++m_reused;
        // Shared ownership keeps the returned raw pointer valid for the life of the Pass, even
        // after Keep has replaced the map.
        m_handed[index] = kept->second.person;
        return kept->second.person.get();
    }
    StoredFaces faces;
    // An entry whose rebuild was refused has no faces, so the size check fails and the files are
    // read instead.
    if (entry.faces.size() == static_cast<std::size_t>(kFacesPerPerson) * kFacePixels) {
        // These matrices borrow the entry's memory without copying it; the const_cast is there
        // because cv::Mat takes a non-const pointer.
        for (int f = 0; f < kFacesPerPerson; ++f)
            faces[f] = cv::Mat(FaceDetector::kFaceSize, FaceDetector::kFaceSize, CV_8UC1,
                               const_cast<std::uint8_t*>(entry.faces.data()) + f * kFacePixels);
    } else if (!ReadStoredFaces(store, entry.id, faces, problem)) {
        // Faces too much alike for an eigen space are still compared here; only faces that
        // cannot be read are not.
        return nullptr;
    }
    Kept& computed = m_computed[index];
    computed.stamps = entry.stamps;
    computed.person = std::make_shared<const LbpPerson>(LbpMatcher::Person(faces));
    m_handed[index] = computed.person;
    return computed.person.get();
}

const LbpDecision& LbpGallery::Pass::Decision(const std::vector<int>& ids) {
    std::vector<int> comparedIds;
    std::vector<std::shared_ptr<const LbpPerson>> persons;
    XXH3_state_t* digest = XXH3_createState();
    CV_Assert(digest && XXH3_64bits_reset(digest) == XXH_OK);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A person not reached, or whose faces could not be read, counts neither in the key nor in
        // the fit: with ids 3, 7, 9 and nothing handed out for 7, both cover 3 and 9.
        if (!m_handed[i]) continue;
        const std::int32_t id = ids[i];
        XXH3_64bits_update(digest, &id, sizeof(id));
        XXH3_64bits_update(digest, m_stamps[i].data(), sizeof(m_stamps[i]));
        comparedIds.push_back(id);
        persons.push_back(m_handed[i]);
    }
    const std::uint64_t key = XXH3_64bits_digest(digest);
    XXH3_freeState(digest);
    // The key covers ids and file stamps in order, so an edited, added or removed person, or
    // another order of ids, leads to a new fit.
    if (!m_kept.m_decided || key != m_kept.m_decisionFor) {
        // Reused persons are passed as the same shared pointers as last time, by which the sample
        // distances recognise them and skip their comparisons.
        m_kept.m_decision =
            LbpDecision::FromSampleScores(m_kept.m_sampleDistances.Scores(comparedIds, persons));
        m_kept.m_decisionFor = key;
        m_kept.m_decided = true;
        m_kept.m_changed = true;
    }
    return m_kept.m_decision;
}

void LbpGallery::Pass::Keep(const std::vector<int>& ids, const Gallery& gallery, bool complete) {
    const bool computed = std::any_of(m_computed.begin(), m_computed.end(),
                                      [](const Kept& kept) { return kept.person != nullptr; });
    // Every kept person was used and nobody new came: nothing to change.
    if (!computed && complete && m_reused == m_kept.m_persons.size()) return;

    // Data computed from an entry the gallery did not keep (its files may change unseen) is not
    // kept either.
    const std::vector<std::shared_ptr<const GalleryEntry>> entries =
        computed ? gallery.Entries() : std::vector<std::shared_ptr<const GalleryEntry>>{};
    // The binary search relies on Entries being in ascending id order.
    auto keptByGallery = [&](int id, const Kept& kept) {
        const auto entry = std::lower_bound(entries.begin(), entries.end(), id,
                                            [](const auto& e, int i) { return e->id < i; });
        return entry != entries.end() && (*entry)->id == id && (*entry)->stamps == kept.stamps;
    };

    // Must come before the map is replaced, as it compares with the old size: 10 kept and 9 reused
    // means that one was dropped, replaced or not reached.
    m_kept.m_changed = m_kept.m_changed || computed || m_reused != m_kept.m_persons.size();
    std::unordered_map<int, Kept> persons;
    // After a cancelled run the old map is the starting point, so persons not reached stay; a
    // complete run starts empty, which drops those no longer in ids.
    if (!complete) persons = m_kept.m_persons;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const Kept& fresh = m_computed[i]; fresh.person) {
            if (keptByGallery(ids[i], fresh)) {
                persons[ids[i]] = fresh;
            } else {
                // Matters after a cancelled run, where the copied map may still hold this person's
                // data under older stamps.
                persons.erase(ids[i]);
            }
        } else if (complete) {
            if (const auto kept = m_kept.m_persons.find(ids[i]); kept != m_kept.m_persons.end())
                persons.insert(*kept);
        }
    }
    m_kept.m_persons = std::move(persons);
}

bool LbpGallery::TakeFromFileOnce() {
    const std::lock_guard lock(m_mutex);
    return !std::exchange(m_takenFromFile, true);
}

void LbpGallery::TakeFromFileAgain() {
    const std::lock_guard lock(m_mutex);
    m_takenFromFile = false;
}

void LbpGallery::Adopt(CachedLbp cached) {
    const std::lock_guard lock(m_mutex);
    // Data already in the map wins over the cached data for the same id.
    for (CachedLbpPerson& person : cached.persons)
        m_persons.try_emplace(person.id, Kept{person.stamps, std::move(person.person)});
    // The key comes along with the decision, so Decision still fits again if the persons differ
    // from those it was fitted for.
    if (cached.decision && !m_decided) {
        m_decision = cached.decision->decision;
        m_decisionFor = cached.decision->fittedFor;
        m_decided = true;
    }
}

CachedLbp LbpGallery::ForSaving() const {
    const std::lock_guard lock(m_mutex);
    CachedLbp saving;
    for (const auto& [id, kept] : m_persons)
        saving.persons.push_back({id, kept.stamps, kept.person});
    // The map has no fixed order; sorting makes the saved order depend on the ids alone.
    std::sort(saving.persons.begin(), saving.persons.end(),
              [](const CachedLbpPerson& a, const CachedLbpPerson& b) { return a.id < b.id; });
    if (m_decided) saving.decision = CachedLbpDecision{m_decisionFor, m_decision};
    return saving;
}

bool LbpGallery::Changed() const {
    const std::lock_guard lock(m_mutex);
    return m_changed;
}

void LbpGallery::MarkSaved() {
    const std::lock_guard lock(m_mutex);
    m_changed = false;
}

namespace {

std::mutex g_sharedMutex;
// Weak, so that it does not keep the Gallery alive; once that is destroyed, lock() gives null and
// a new Gallery at the same address is not mistaken for it.
std::weak_ptr<const Gallery> g_owner;
std::shared_ptr<LbpGallery> g_shared;

}  // namespace

std::shared_ptr<LbpGallery> SharedLbpGallery(const std::shared_ptr<const Gallery>& gallery) {
    const std::lock_guard lock(g_sharedMutex);
    if (!g_shared || g_owner.lock() != gallery) {
        g_shared.reset();  // freed before the new one fills
        g_shared = std::make_shared<LbpGallery>();
        g_owner = gallery;
    }
    return g_shared;
}

void ForgetSharedLbpGallery() {
    const std::lock_guard lock(g_sharedMutex);
    g_shared.reset();
    g_owner.reset();
}
