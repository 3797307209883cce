#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/PhotoSet.h"
#include "face/FaceTrain.h"

// The photos that enrol well, each giving one person. messi5.jpg is used at twice its size:
// its face is too small to be found again in the scaled-down photo of a set.
std::vector<std::string> PersonPhotos(const std::filesystem::path& folder);

// A working folder as the program finds it: the cascade file copied in, so that face.db and
// images/ are located beside it. Returns the cascade's path there.
std::string CopyCascadeInto(const std::filesystem::path& folder);

// A trainer in the cascade's folder that has loaded and trained the six photos of the set;
// fails the test (and returns null) when loading fails.
std::unique_ptr<CFaceTrain> TrainPerson(const std::string& cascadePath, const PhotoSet& set);

// Trains and saves one person; the id, 0 when the save failed.
int EnrolPerson(const std::string& cascadePath, const PhotoSet& set, const std::string& name);
