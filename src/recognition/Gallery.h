#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "persons/FolderWatch.h"
#include "recognition/GalleryEntry.h"

class PersonStore;
class ProgressScope;

// One working folder's store, face.db and the images folder, by file-system identity: two
// spellings of one path are the same store, a copied or replaced one is another.
struct StoreIdentity {
    std::uint64_t dbDevice = 0;
    std::uint64_t dbInode = 0;
    std::uint64_t imagesDevice = 0;
    std::uint64_t imagesInode = 0;

    bool operator==(const StoreIdentity&) const = default;
};

// The identity of the store at these paths; zeros for what does not exist.
StoreIdentity IdentifyStore(const std::string& dbPath, const std::string& imagesPath);

// The entries of one store's persons, kept between runs. An entry is used only while the six
// colour-face files it was built from are unchanged (FileStamp); any other person's faces are
// read again and its entry built afresh. Entries are shared, read-only, by whoever uses them.
// The first Refresh stamps every file; it sets up a FolderWatch on the images folder first, and
// later ones stamp only the files of persons whose files it names (and of those whose files
// have other names, which it cannot follow), or every file when it cannot tell (FolderWatch.h).
//
//     Gallery gallery(IdentifyStore(dbPath, imagesPath));
//     gallery.Refresh(store, store.PersonIds(), [&](std::size_t i, const GalleryEntry& entry) {
//         if (entry.skipped.empty()) scores[i] = ScoreEntry(entry, face);
//     }, nullptr);
//
// Refresh may be called from one thread at a time per gallery (it locks).
class Gallery {
public:
    explicit Gallery(const StoreIdentity& identity) : m_identity(identity) {}

    const StoreIdentity& Identity() const { return m_identity; }

    using EntryUse = std::function<void(std::size_t index, const GalleryEntry& entry)>;

    struct Refreshed {
        bool complete = true;  // false: the progress was cancelled
        int rebuilt = 0;       // persons whose faces were read from their files
    };

    // Whether `use` reads the entries' faces: a kept entry's are then fetched from memory while
    // its files are checked, rather than after.
    enum class Faces { Unread, Read };

    // Brings the entries of the persons (ids in row order) up to date on all cores, and hands
    // each person's current entry to `use`, with the person's index in ids, on the thread that
    // made it current, in no fixed order. The entries of other persons are dropped. When the
    // progress is cancelled, the persons not reached are neither used nor changed.
    Refreshed Refresh(const PersonStore& store, const std::vector<int>& ids, const EntryUse& use,
                      ProgressScope* progress, Faces faces = Faces::Unread);

    // Takes in entries (from the cache file) for persons that have none; they are checked
    // against their files like any other at the next Refresh.
    void Adopt(std::vector<GalleryEntry> entries);

    // The kept entries, in id order.
    std::vector<std::shared_ptr<const GalleryEntry>> Entries() const;
    bool Empty() const;

    // Whether the kept entries differ from those adopted or last marked as saved.
    bool Changed() const { return m_changed; }
    void MarkSaved() { m_changed = false; }

private:
    // The kept entry of the id, or null; the lock must be held.
    const std::shared_ptr<const GalleryEntry>* Find(int id) const;

    const StoreIdentity m_identity;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const GalleryEntry>> m_entries;  // ascending ids
    std::unique_ptr<FolderWatch> m_watch;
    // Kept entries whose files the watch may not see change: ascending ids.
    std::vector<int> m_otherNames;
    // Entries are kept that were not checked while the watch ran (adopted, or not reached).
    bool m_unchecked = false;
    bool m_changed = false;
};

// The gallery the process keeps for the store, for every later run on it; a new one when the
// store is another than last time (only one store's entries are kept).
std::shared_ptr<Gallery> SharedGallery(const StoreIdentity& identity);
// Drops the kept gallery, as if the process had just started.
void ForgetSharedGallery();
