#pragma once

#include <string>
#include <vector>

#include "face/FileLocations.h"

// A gallery kept as one tar file, to back it up or move it to another machine: a manifest first,
// then a copy of face.db and the thirteen image files of each of its persons under images/.
// The manifest names the archive's format version and gives every other entry's size and
// xxHash 128 checksum, one line each:
//
//     orvanta gallery archive
//     format 1
//     0f3a...9c 40960 face.db
//     77b1...02 2517 images/1img0.jpg
//
//     const GalleryArchiveOutcome exported = ExportGallery(locations, "/backup/gallery.tar");
//     if (!exported.problem.empty()) report(exported.problem);
//
// Neither function shows anything: what happened is returned.
struct GalleryArchiveOutcome {
    std::string problem;   // why nothing was written or imported; empty on success
    std::vector<int> ids;  // export: the ids written; import: the new ids given, in the same order
};

// The archive's format version that this program writes and the newest it reads.
inline constexpr int kGalleryArchiveFormat = 1;

// Writes the working folder's gallery to a new file at archivePath, which must not exist yet.
// Taken under one read lock on face.db: a save or delete elsewhere waits until the persons' files
// have been read, so the archive holds whole persons only. The archive is readable by its owner
// only, as it holds persons' details and photographs. Nothing is left at archivePath when the
// export fails.
GalleryArchiveOutcome ExportGallery(const FileLocations& locations, const std::string& archivePath);

// Adds the archive's persons to the working folder as new persons, with new ids; the persons
// there already stay as they are. The whole archive is checked before anything is written: its
// manifest, format version, entries (plain files with plain names, within size bounds) and
// checksums, and that every person of its face.db is whole; for that it is read into memory,
// within bounds (256 MiB an entry, 8 GiB in all). Then all of its persons are saved,
// or none is (PersonStore::AddPersons). face.db is created in the working folder when missing.
GalleryArchiveOutcome ImportGallery(const FileLocations& locations, const std::string& archivePath);
