#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The thirteen file names of person `id` in images/, spelled out here rather than taken from the
// store, so that the tests check its names.
std::set<std::string> PersonFileNames(int id);

// The ids of facedata in the working folder, ascending; none without face.db or the table.
std::vector<int> EnrolledIds(const std::filesystem::path& folder);

// What keeps the working folder from holding whole persons only, or empty text: every facedata
// row has six coeff rows and thirteen image files that decode, and images/ holds nothing else
// but gallery.id (no file of an id without a row, no temporary file).
std::string WholePersonsProblem(const std::filesystem::path& folder);
