#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// A labelled photo tree: one subfolder per person, the person's photos in it (any format the
// photo reader takes). Persons and photos are taken in name order.
struct LabelledPhoto {
    std::string path;
    cv::Mat face;  // the normalised face the Recognize pipeline finds; empty when none
};

struct LabelledPerson {
    std::string name;
    std::vector<LabelledPhoto> photos;
    bool impostor = false;  // held out: never enrolled, every photo is an impostor probe
    // Enrolled persons: the first six photos with a face, and the other photos with a face.
    std::vector<std::string> enrolment;
    std::vector<const LabelledPhoto*> probes;
};

// Reads the tree and runs the Recognize detection on every photo (in parallel). Persons with
// fewer than `minFaces` photos in which a face is found are left out.
std::vector<LabelledPerson> ReadLabelledTree(const std::filesystem::path& root,
                                             const std::string& cascadePath, int minFaces,
                                             int& leftOut);

// Marks `count` persons, spread evenly over the name order, as impostors, and splits every other
// person's photos into enrolment and probes.
void SplitTree(std::vector<LabelledPerson>& persons, int count);
// The same with the persons of one fold of `folds` (every folds-th in name order, from the
// fold-th on) as the impostors.
void SplitFold(std::vector<LabelledPerson>& persons, int folds, int fold);
