#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognition/CacheFile.h"
#include "recognition/Gallery.h"
#include "recognition/GalleryEntry.h"
#include "recognition/LbpDecision.h"
#include "recognition/LbpMatcher.h"

class PersonStore;

// What the lbp method keeps of one gallery's persons between runs: each person's LbpPerson,
// computed from the faces of the person's gallery entry and used again while the entry has the
// same file stamps, that is while it stands for the same six files. It is kept beside the
// gallery rather than in its entries, so that the eigen method's memory holds none of it, and in
// the cache file (a new process takes it in once, Adopt). Beside it, the gallery's own decision
// (FitLbpDecision), kept while the same persons are compared from the same files and fitted
// again at the first match after any change, from the sample's distances kept for the persons
// that did not change (LbpSampleDistances).
//
//     const std::shared_ptr<LbpGallery> kept = SharedLbpGallery(gallery);
//     LbpGallery::Pass pass(*kept, ids.size());
//     const Gallery::Refreshed refreshed = gallery->Refresh(store, ids,
//         [&](std::size_t i, const GalleryEntry& entry) {
//             if (const LbpPerson* person = pass.Person(store, i, entry, problems[i]))
//                 distances[i] = LbpMatcher::Distance(*person, probe);
//         }, &progress);
//     const LbpDecision& decision = pass.Decision(ids);
//     pass.Keep(ids, *gallery, refreshed.complete);
class LbpGallery {
public:
    // Whether the cache file's data is still to be taken in: true once, for a new LbpGallery.
    bool TakeFromFileOnce();
    // The taking in was cancelled: the next TakeFromFileOnce is true again.
    void TakeFromFileAgain();
    // Takes in the cache file's data for persons that have none, and its decision unless one
    // was fitted here; both are checked against the entries like any other.
    void Adopt(CachedLbp cached);
    // What the cache file should hold: every kept person's data (ascending ids) and the decision.
    CachedLbp ForSaving() const;
    // Whether anything changed since it was adopted or last marked as saved.
    bool Changed() const;
    void MarkSaved();

private:
    struct Kept {
        std::array<FileStamp, kFacesPerPerson> stamps{};
        std::shared_ptr<const LbpPerson> person;
    };

public:
    // One matching pass over one refresh of the gallery. It holds the kept data's lock from
    // construction to destruction, so passes on one LbpGallery follow one another.
    class Pass {
    public:
        Pass(LbpGallery& kept, std::size_t count);

        // The data of the person at the index (of the ids refreshed) for the entry handed out by
        // the refresh: the kept data, or computed from the entry's faces. An entry without faces
        // (the eigen method could not use them) has the faces read from their files; when that
        // fails, the result is null and the reason is in problem. Safe to call on several threads
        // at once for different indexes; the data stays valid until Keep.
        const LbpPerson* Person(const PersonStore& store, std::size_t index,
                                const GalleryEntry& entry, std::string& problem);

        // The decision for the persons Person gave data for in this pass: the kept one while they
        // are the same persons with the same file stamps, fitted again otherwise. Call after the
        // refresh, before Keep.
        const LbpDecision& Decision(const std::vector<int>& ids);

        // Keeps the data computed in this pass for the persons whose entries the gallery kept.
        // After a complete pass the data of persons who were not in it is dropped; after a
        // cancelled one, the persons not reached keep theirs.
        void Keep(const std::vector<int>& ids, const Gallery& gallery, bool complete);

    private:
        LbpGallery& m_kept;
        std::unique_lock<std::mutex> m_lock;
        std::vector<Kept> m_computed;  // per index; empty unless computed in this pass
        std::vector<std::array<FileStamp, kFacesPerPerson>> m_stamps;  // per index, as handed out
        std::vector<std::shared_ptr<const LbpPerson>> m_handed;        // per index, by Person
        std::atomic<std::size_t> m_reused{0};
    };

private:
    mutable std::mutex m_mutex;
    std::unordered_map<int, Kept> m_persons;
    // Whom the decision was fitted for: the digest of each person compared, with their files'
    // stamps, in order.
    std::uint64_t m_decisionFor = 0;
    LbpDecision m_decision;
    // What the decision's sample scores are made of, so that a change refits it at the cost of
    // the changed persons (empty for a decision taken from the cache file).
    LbpSampleDistances m_sampleDistances;
    bool m_decided = false;
    bool m_takenFromFile = false;
    bool m_changed = false;
};

// The lbp data kept for this gallery: the same as last time while the gallery is, a new one
// otherwise, so that it never outlives the gallery it was computed for.
std::shared_ptr<LbpGallery> SharedLbpGallery(const std::shared_ptr<const Gallery>& gallery);
// Drops the kept lbp data.
void ForgetSharedLbpGallery();
