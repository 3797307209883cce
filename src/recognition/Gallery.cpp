#include "recognition/Gallery.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>
#include <utility>

#include "face/ImageFile.h"
#include "persons/PersonStore.h"
#include "persons/StampFolder.h"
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

using EntryPtr = std::shared_ptr<const GalleryEntry>;

// One person's place in a refresh.
struct Slot {
    EntryPtr entry;  // kept before, then the current one
    bool reached = false;
    bool keep = false;        // the current entry may be used by later runs
    bool otherNames = false;  // a face file has other names too (StampFolder::Stamp)
};

// Builds the person's entry from the files, stamped before they are read: a file that changes
// while it is read then fails the next check rather than passing with new content.
void Rebuild(const PersonStore& store, const StampFolder& images, int id, Slot& slot) {
    const std::int64_t readingBegan = FileClockNow();
    std::array<std::optional<FileStamp>, kFacesPerPerson> stamps;
    slot.otherNames = false;
    for (int f = 0; f < kFacesPerPerson; ++f) {
        bool otherNames = false;
        stamps[f] = images.Stamp(PersonStore::ColourFaceName(id, f), &otherNames);
        slot.otherNames = slot.otherNames || otherNames;
    }

    auto entry = std::make_shared<GalleryEntry>();
    StoredFaces faces;
    std::string problem;
    // The one-pass decoding gives the rebuild's pixels; the rebuild keeps the general one.
    const bool read = ReadStoredFaces(store, id, faces, problem, DecodeStoredImage);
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

bool Unchanged(const StampFolder& images, const GalleryEntry& entry, bool& otherNames) {
    otherNames = false;
    for (int f = 0; f < kFacesPerPerson; ++f) {
        bool more = false;
        const std::optional<FileStamp> stamp =
            images.Stamp(PersonStore::ColourFaceName(entry.id, f), &more);
        if (!stamp || *stamp != entry.stamps[f]) return false;
        otherNames = otherNames || more;
    }
    return true;
}

// The person whose colour face has this name, or 0: no other file goes into an entry.
int FaceOwner(const std::string& name) {
    int id = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), id).ec != std::errc() || id <= 0)
        return 0;
    for (int f = 0; f < kFacesPerPerson; ++f)
        if (name == PersonStore::ColourFaceName(id, f)) return id;
    return 0;
}

// The persons whose colour faces have the names, ascending.
std::vector<int> FaceOwners(const std::vector<std::string>& names) {
    std::vector<int> owners;
    for (const std::string& name : names)
        if (const int id = FaceOwner(name)) owners.push_back(id);
    std::sort(owners.begin(), owners.end());
    return owners;
}

bool Among(const std::vector<int>& ascending, int id) {
    return std::binary_search(ascending.begin(), ascending.end(), id);
}

bool ById(const EntryPtr& a, const EntryPtr& b) { return a->id < b->id; }

// What the kept entries' faces lie in (mapped cache files, usually one) that can no longer be
// read.
std::vector<const BytesKeeper*> UnreadableKeepers(const std::vector<EntryPtr>& entries) {
    std::vector<const BytesKeeper*> seen, unreadable;
    for (const EntryPtr& entry : entries) {
        const BytesKeeper* keeper = entry->faces.Keeper();
        if (!keeper || (!seen.empty() && seen.back() == keeper) ||
            std::find(seen.begin(), seen.end(), keeper) != seen.end())
            continue;
        seen.push_back(keeper);
        if (!keeper->Readable()) unreadable.push_back(keeper);
    }
    return unreadable;
}

void Prefetch(const SharedBytes& bytes) {
    constexpr std::size_t kCacheLine = 64;
    for (std::size_t at = 0; at < bytes.size(); at += kCacheLine)
        __builtin_prefetch(bytes.data() + at);
}

}  // namespace

const std::shared_ptr<const GalleryEntry>* Gallery::Find(int id) const {
    const auto at =
        std::lower_bound(m_entries.begin(), m_entries.end(), id,
                         [](const EntryPtr& entry, int key) { return entry->id < key; });
    return at != m_entries.end() && (*at)->id == id ? &*at : nullptr;
}

Gallery::Refreshed Gallery::Refresh(const PersonStore& store, const std::vector<int>& ids,
                                    const EntryUse& use, ProgressScope* progress, Faces faces) {
    const std::lock_guard lock(m_mutex);
    // The watch before any stamp, so that whatever changes after a file is stamped comes in its
    // next Drain.
    if (!m_watch || m_watch->Broken()) m_watch = std::make_unique<FolderWatch>(store.ImagesPath());
    const FolderWatch::Changes changes = m_watch->Drain();
    const bool checkAll = std::exchange(m_unchecked, false) || changes.everything;
    const std::vector<int> named = checkAll ? std::vector<int>{} : FaceOwners(changes.names);
    const auto mustCheck = [&](int id) {
        return checkAll || Among(named, id) || Among(m_otherNames, id);
    };
    // Entries whose faces lie in a cache file that another program cut short since are built
    // again, before anything reads their faces.
    const std::vector<const BytesKeeper*> unreadable = UnreadableKeepers(m_entries);
    const auto readable = [&](const GalleryEntry& entry) {
        return unreadable.empty() || std::find(unreadable.begin(), unreadable.end(),
                                               entry.faces.Keeper()) == unreadable.end();
    };
    const StampFolder images(store.ImagesPath());
    std::vector<Slot> slots(ids.size());
    std::atomic<int> rebuilt{0};
    Refreshed refreshed;
    refreshed.complete = ParallelFor(
        ids.size(),
        [&](std::size_t i) {
            Slot& slot = slots[i];
            const EntryPtr* found = Find(ids[i]);
            const EntryPtr* kept = found && readable(**found) ? found : nullptr;
            // The faces come from memory while the files are looked at.
            if (kept && faces == Faces::Read) Prefetch((*kept)->faces);
            if (kept && (!mustCheck(ids[i]) || Unchanged(images, **kept, slot.otherNames))) {
                slot.entry = *kept;
                slot.keep = true;
            } else {
                Rebuild(store, images, ids[i], slot);
                ++rebuilt;
            }
            slot.reached = true;
            use(i, *slot.entry);
        },
        progress);
    refreshed.rebuilt = rebuilt;

    std::vector<EntryPtr> entries;
    std::vector<int> otherNames;
    entries.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Slot& slot = slots[i];
        if (!slot.reached || !slot.keep) continue;
        entries.push_back(std::move(slot.entry));
        if (slot.otherNames) otherNames.push_back(ids[i]);
    }
    if (!refreshed.complete) {
        // The persons not reached keep what they had, unchecked: the changes drained for them
        // are not seen again.
        m_unchecked = true;
        std::vector<int> reached;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (slots[i].reached) reached.push_back(ids[i]);
        std::sort(reached.begin(), reached.end());
        for (const EntryPtr& entry : m_entries)
            if (!Among(reached, entry->id)) entries.push_back(entry);
        for (const int id : m_otherNames)
            if (!Among(reached, id)) otherNames.push_back(id);
    }
    std::sort(otherNames.begin(), otherNames.end());
    m_otherNames = std::move(otherNames);
    if (!std::is_sorted(entries.begin(), entries.end(), ById))
        std::sort(entries.begin(), entries.end(), ById);
    if (entries != m_entries) m_changed = true;
    m_entries = std::move(entries);
    return refreshed;
}

void Gallery::Adopt(std::vector<GalleryEntry> entries) {
    const std::lock_guard lock(m_mutex);
    std::vector<EntryPtr> adopted;
    for (GalleryEntry& entry : entries)
        if (!Find(entry.id))
            adopted.push_back(std::make_shared<const GalleryEntry>(std::move(entry)));
    m_entries.insert(m_entries.end(), adopted.begin(), adopted.end());
    // Their files were not looked at while the watch ran.
    if (!adopted.empty()) m_unchecked = true;
    std::stable_sort(m_entries.begin(), m_entries.end(), ById);
    // Two adopted entries of one id: the first stays.
    m_entries.erase(
        std::unique(m_entries.begin(), m_entries.end(),
                    [](const EntryPtr& a, const EntryPtr& b) { return a->id == b->id; }),
        m_entries.end());
}

std::vector<std::shared_ptr<const GalleryEntry>> Gallery::Entries() const {
    const std::lock_guard lock(m_mutex);
    return m_entries;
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
