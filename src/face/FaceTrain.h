#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "db/DbConnection.h"
#include "face/CoeffTable.h"
#include "face/FaceFormat.h"

// What saving a trained person came to: the new person's id, or 0 with the text that tells the
// operator why nothing was saved.
struct SaveOutcome {
    int id = 0;
    std::string problem;
};

// The trainer: everything that belongs to the enrolment of one person, from the six photographs
// to the trained eigenfaces. The dialog makes a new one for every Load.
class CFaceTrain {
public:
    static constexpr int kFaceCount = kFacesPerPerson;
    static constexpr int kEigenCount = kEigenFacesPerPerson;
    static constexpr int kFaceSize = kFaceSide;

    using Faces = std::array<cv::Mat, kFaceCount>;
    using EigenImages = std::array<cv::Mat, kEigenCount>;
    using CoeffTable = ::CoeffTable;

    explicit CFaceTrain(const std::string& cascadePath);
    virtual ~CFaceTrain();
    CFaceTrain(const CFaceTrain&) = delete;
    CFaceTrain& operator=(const CFaceTrain&) = delete;

    // Loads, scales and searches the six pictures, picture 1 first. Returns what stopped the load
    // (the first unreadable picture, else a cascade that cannot be loaded, else the first picture
    // without a face), the text the operator is shown; empty when the trainer is now Loaded.
    std::string LoadFaces(const std::array<std::string, kFaceCount>& paths);

    // Eigenface training on six normalised faces; releases them (they become empty). Shows
    // nothing: the caller tells the operator "Training Done.".
    void Train(Faces& faces);

    // Stores the trained person: one facedata row, six coeff rows and thirteen image files, or,
    // on any failure, none of them (PersonStore::AddPerson). A person whose six faces are too
    // much alike for recognition to compare is refused. Shows nothing: the caller tells the
    // operator "Training Data has been Saved." or the problem. A DbException leaves after the
    // rollback.
    // Defined with the person store, in persons/SaveTraining.cpp: storing is a floor above faces.
    SaveOutcome SaveTraining(const std::string& name, const std::string& address,
                             const std::string& occupation, const std::string& otherinfo);

    // Enrolment image windows.
    void ShowPictures();
    void ShowPreparedFaces();
    void ShowEigenFaces();
    void ShowFaceStrip(const std::string& title, const Faces& images);
    void CloseWindows();
    // Tiles 1 to 12 pictures into one canvas shown under the title; an empty image is missing.
    static void ShowManyImages(const std::string& title, std::span<const cv::Mat> images);

    // The detection pipeline, trainer variant.
    static cv::Mat ScaleImage(const cv::Mat& picture);
    cv::Mat DetectFace(cv::Mat& picture, cv::Mat& colourFace) const;

    // Derives the file locations from the cascade path (done by construction).
    void SetupPaths(const std::string& cascadePath);

    std::string m_cascadePath;
    std::string m_folder;
    std::string m_dbPath;
    float m_threshold = 0.0f;
    std::string m_imagesPath;
    // Picture 1's file as this trainer's last successful LoadFaces read it: the person's
    // photograph is saved from these bytes, whatever the file holds by then.
    std::vector<unsigned char> m_photoFile;
    Faces m_faces;             // normalised faces, 100 x 100, 8-bit, one channel
    EigenImages m_eigenFaces;  // 100 x 100, 32-bit float, one channel
    cv::Mat m_average;         // 100 x 100, 32-bit float, one channel
    cv::Mat m_average8;        // 8-bit renderings of the above
    EigenImages m_eigenFaces8;
    std::array<float, kEigenCount> m_eigenValues{};
    CoeffTable m_coeffs{};
    CoeffTable m_normCoeffs{};
    DbConnection m_db;  // opened when the person is saved
};

// Mouse handler of the "Image" window: opens the clicked picture in a window of its own.
void OnImageWindowMouse(int event, int x, int y, int flags, void* userData);

// The pictures of the last load, shared by all trainers and read by the "Image" window's mouse
// handler and by saving. Index k - 1 belongs to picture k.
extern std::array<std::string, CFaceTrain::kFaceCount> g_picturePaths;
extern CFaceTrain::Faces g_pictures;     // scaled pictures with the detection outlines
extern CFaceTrain::Faces g_colourFaces;  // colour faces, 100 x 100, 8-bit, three channels
