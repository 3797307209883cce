#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

class PersonStore;

// A working folder of made-up persons for timing recognition: each person is one of the test
// photos' faces, turned, scaled, shifted, tinted and blended with another face in a way of its
// own, and each of its six stored faces differs from the others by a little more of the same.
// The same source faces and number of persons always give the same files.
class SyntheticGallery {
public:
    // The faces of the photos in the folder (100 x 100 colour crops, with some margin).
    explicit SyntheticGallery(const std::filesystem::path& photoFolder);

    // Writes face.db and the persons' files into the folder (which must exist), persons 1 to
    // count, through the program's own store.
    void Write(const std::filesystem::path& folder, int count) const;

    // The folder of a gallery of count persons kept under root (root/count), made there by
    // Write unless a finished one is there already. A kept one is checked: its mark names the
    // count, and the colour faces of a few persons are the bytes Write would store; any other
    // content is removed and made again. Returns the folder.
    std::filesystem::path Kept(const std::filesystem::path& root, int count) const;

    // Enrols one more person, made as Write makes person id, through the store (as the program
    // enrols: synced); id must be the one the store gives next.
    void Enrol(PersonStore& store, int id) const;

    // A test face (100 x 100 grey) of person id, different from all six of its stored faces.
    cv::Mat Probe(int id, int variant) const;

private:
    cv::Mat PersonFace(int id, int face) const;
    // The thirteen files of the person, in the order the store takes them.
    std::vector<std::vector<unsigned char>> PersonFiles(int id) const;

    std::vector<cv::Mat> m_sources;  // colour, 140 x 140, the face in the middle 100 x 100
};
