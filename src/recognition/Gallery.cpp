#include "recognition/Gallery.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "persons/PersonStore.h"
#include "recognition/ParallelFor.h"

StoreIdentity IdentifyStore(const std::string& dbPath, const std::string& imagesPath) {
    StoreIdentity identity;
    struct stat status {};
    if (stat(dbPath.c_str(), &status) == 0) {
        identity.dbDevice = status.st_dev;
        identity.dbInode = status.st_ino;
    }
    if (stat(imagesPath.c_str(), &status) == 0) {
        identity.imagesDevice = status.st_dev;
        identity.imagesInode = status.st_ino;
    }
    return identity;
}

namespace {

// One person's place in a refresh.
struct Slot {
    std::shared_ptr<const GalleryEntry> entry;  // kept before, then the current one
    bool reached = false;
    bool keep = false;  // the current entry may be used by later runs
};

// Builds the person's entry from the files, stamped before they are read: a file that changes
// while it is read then fails the next check rather than passing with new content.
void Rebuild(const PersonStore& store, int id, Slot& slot) {
    const std::int64_t readingBegan = FileClockNow();
    std::array<std::optional<FileStamp>, kFacesPerPerson> stamps;
    for (int f = 0; f < kFacesPerPerson; ++f) stamps[f] = StampFile(store.ColourFacePath(id, f));

    auto entry = std::make_shared<GalleryEntry>();
    StoredFaces faces;
    std::string problem;
    const bool read = ReadStoredFaces(store, id, faces, problem);
    if (read) {
        *entry = MakeEntry(id, faces);
    } else {
        entry->id = id;
        entry->skipped = problem;
    }
    // Only what depends on the faces alone is kept: a reading problem names a path and is
    // cheap to find again.
    bool keep = read;
    for (int f = 0; f < kFacesPerPerson; ++f) {
        if (!stamps[f] || MayChangeUnseen(*stamps[f], readingBegan)) keep = false;
        entry->stamps[f] = stamps[f].value_or(FileStamp{});
    }
    slot.entry = std::move(entry);
    slot.keep = keep;
}

bool Unchanged(const PersonStore& store, const GalleryEntry& entry) {
    for (int f = 0; f < kFacesPerPerson; ++f) {
        const std::optional<FileStamp> stamp = StampFile(store.ColourFacePath(entry.id, f));
        if (!stamp || *stamp != entry.stamps[f]) return false;
    }
    return true;
}

}  // namespace

Gallery::Refreshed Gallery::Refresh(const PersonStore& store, const std::vector<int>& ids,
                                    const EntryUse& use, ProgressScope* progress) {
    const std::lock_guard lock(m_mutex);
    std::vector<Slot> slots(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const auto kept = m_entries.find(ids[i]); kept != m_entries.end())
            slots[i].entry = kept->second;
    }

    std::atomic<int> rebuilt{0};
    Refreshed refreshed;
    refreshed.complete = ParallelFor(
        ids.size(),
        [&](std::size_t i) {
            Slot& slot = slots[i];
            if (slot.entry && Unchanged(store, *slot.entry)) {
                slot.keep = true;
            } else {
                Rebuild(store, ids[i], slot);
                ++rebuilt;
            }
            slot.reached = true;
            use(i, *slot.entry);
        },
        progress);
    refreshed.rebuilt = rebuilt;

    std::unordered_map<int, std::shared_ptr<const GalleryEntry>> entries;
    if (!refreshed.complete) entries = m_entries;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!slots[i].reached) continue;
        if (slots[i].keep) {
            entries[ids[i]] = slots[i].entry;
        } else {
            entries.erase(ids[i]);
        }
    }
    if (entries != m_entries) m_changed = true;
    m_entries = std::move(entries);
    return refreshed;
}

void Gallery::Adopt(std::vector<GalleryEntry> entries) {
    const std::lock_guard lock(m_mutex);
    for (GalleryEntry& entry : entries) {
        const int id = entry.id;
        m_entries.try_emplace(id, std::make_shared<const GalleryEntry>(std::move(entry)));
    }
}

std::vector<std::shared_ptr<const GalleryEntry>> Gallery::Entries() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<const GalleryEntry>> entries;
    entries.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a->id < b->id; });
    return entries;
}

bool Gallery::Empty() const {
    const std::lock_guard lock(m_mutex);
    return m_entries.empty();
}

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<Gallery> g_shared;

}  // namespace

std::shared_ptr<Gallery> SharedGallery(const StoreIdentity& identity) {
    const std::lock_guard lock(g_sharedMutex);
    if (!g_shared || !(g_shared->Identity() == identity))
        g_shared = std::make_shared<Gallery>(identity);
    return g_shared;
}

void ForgetSharedGallery() {
    const std::lock_guard lock(g_sharedMutex);
    g_shared.reset();
}
