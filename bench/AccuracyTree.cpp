/*
 * Turns a folder of photos per person into the enrolment and probe sets of an accuracy run. The
 * tree is read once, with the costly face detection spread over threads, and persons with too few
 * faces are dropped. A split then marks the impostors and sorts each person's photos by whether a
 * face was found. Probes are pointers into the person's own photos, so that list must not grow or
 * be copied away while they are in use.
 */
#include "AccuracyTree.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "face/FaceDetector.h"
#include "face/FaceFormat.h"
#include "face/ImageFile.h"
#include "recognition/ParallelFor.h"

namespace fs = std::filesystem;

std::vector<LabelledPerson> ReadLabelledTree(const fs::path& root, const std::string& cascadePath,
                                             int minFaces, int& leftOut) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the splits, which go by position,
    // repeatable.
    std::sort(folders.begin(), folders.end());

    std::vector<LabelledPerson> persons;
    std::vector<LabelledPhoto*> all;
    for (const fs::path& folder : folders) {
        LabelledPerson person;
        person.name = folder.filename().string();
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) person.photos.push_back({file.string(), {}});
        persons.push_back(std::move(person));
    }
    for (LabelledPerson& person : persons)
        for (LabelledPhoto& photo : person.photos) all.push_back(&photo);

    // Each thread its own detector; the photos are shared out one at a time.
    std::atomic<size_t> next = 0;
    auto work = [&] {
        FaceDetector detector;
        if (!detector.LoadCascade(cascadePath)) return;
        // The atomic counter hands each index to one thread, so faces are written without a lock.
        for (size_t i = next++; i < all.size(); i = next++) {
            const cv::Mat photo = ReadPhoto(all[i]->path);
            if (photo.empty()) continue;
            cv::Mat picture = FaceDetector::ScaleImage(photo).clone();
            all[i]->face = detector.DetectFace(picture, nullptr);
        }
    };
    std::vector<std::thread> threads;
    const int count = std::min(UsableCores(), 8);
    for (int t = 0; t < count; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();

    const auto before = persons.size();
    // An unreadable photo has an empty face too, so it counts as one without a face.
    std::erase_if(persons, [&](const LabelledPerson& person) {
        return std::count_if(person.photos.begin(), person.photos.end(),
                             [](const LabelledPhoto& p) { return !p.face.empty(); }) < minFaces;
    });
    leftOut = static_cast<int>(before - persons.size());
    return persons;
}

namespace {

// Every other person's first six photos with a face are enrolled, and the rest are probes.
void SplitPhotos(std::vector<LabelledPerson>& persons) {
    for (LabelledPerson& person : persons) {
        person.enrolment.clear();
        person.probes.clear();
        for (const LabelledPhoto& photo : person.photos) {
            if (photo.face.empty()) continue;
            // With eight usable photos, an enrolled person gets six for enrolment and two probes;
            // an impostor gets eight probes.
            if (!person.impostor && person.enrolment.size() < kFacesPerPerson)
                person.enrolment.push_back(photo.path);
            else
                person.probes.push_back(&photo);
        }
    }
}

}  // namespace

void SplitTree(std::vector<LabelledPerson>& persons, int count) {
    const int n = static_cast<int>(persons.size());
    // At least one person stays enrolled, and a count of 0 skips the loop and its division.
    count = std::clamp(count, 0, std::max(0, n - 1));
    // Takes the middle of each of `count` equal stretches: 10 persons and 3 impostors give indexes
    // 1, 5 and 8.
    for (int j = 0; j < count; ++j) persons[(2 * j + 1) * n / (2 * count)].impostor = true;
    SplitPhotos(persons);
}

void SplitFold(std::vector<LabelledPerson>& persons, int folds, int fold) {
    // Every flag is assigned, so the next fold clears the last one's marks. With 5 folds, fold 1
    // holds out indexes 1, 6, 11 and so on; `folds` must not be 0.
    for (std::size_t i = 0; i < persons.size(); ++i)
        persons[i].impostor = static_cast<int>(i % static_cast<std::size_t>(folds)) == fold;
    SplitPhotos(persons);
}
