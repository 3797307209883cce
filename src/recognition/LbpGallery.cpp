#include "recognition/LbpGallery.h"

#include <algorithm>

#include "face/FaceDetector.h"
#include "persons/PersonStore.h"
#include "recognition/StoredFaces.h"

LbpGallery::Pass::Pass(LbpGallery& kept, std::size_t count)
    : m_kept(kept), m_lock(kept.m_mutex), m_computed(count), m_stamps(count) {}

const LbpPerson* LbpGallery::Pass::Person(const PersonStore& store, std::size_t index,
                                          const GalleryEntry& entry, std::string& problem) {
    m_stamps[index] = entry.stamps;
    // Only read here: the map changes in Keep, after the refresh.
    if (const auto kept = m_kept.m_persons.find(entry.id);
        kept != m_kept.m_persons.end() && kept->second.stamps == entry.stamps) {
        ++m_reused;
        return kept->second.person.get();
    }
    StoredFaces faces;
    if (entry.faces.size() == static_cast<std::size_t>(kFacesPerPerson) * kFacePixels) {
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
    return computed.person.get();
}

const LbpDecision& LbpGallery::Pass::Decision(const std::vector<int>& ids,
                                              const std::vector<const LbpPerson*>& compared) {
    DecisionKey key;
    std::vector<const LbpPerson*> persons;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!compared[i]) continue;
        key.emplace_back(ids[i], m_stamps[i]);
        persons.push_back(compared[i]);
    }
    if (!m_kept.m_decided || key != m_kept.m_decisionFor) {
        m_kept.m_decision = FitLbpDecision(persons);
        m_kept.m_decisionFor = std::move(key);
        m_kept.m_decided = true;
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
    auto keptByGallery = [&](int id, const Kept& kept) {
        const auto entry = std::lower_bound(entries.begin(), entries.end(), id,
                                            [](const auto& e, int i) { return e->id < i; });
        return entry != entries.end() && (*entry)->id == id && (*entry)->stamps == kept.stamps;
    };

    std::unordered_map<int, Kept> persons;
    if (!complete) persons = m_kept.m_persons;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const Kept& fresh = m_computed[i]; fresh.person) {
            if (keptByGallery(ids[i], fresh)) {
                persons[ids[i]] = fresh;
            } else {
                persons.erase(ids[i]);
            }
        } else if (complete) {
            if (const auto kept = m_kept.m_persons.find(ids[i]); kept != m_kept.m_persons.end())
                persons.insert(*kept);
        }
    }
    m_kept.m_persons = std::move(persons);
}

namespace {

std::mutex g_sharedMutex;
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
