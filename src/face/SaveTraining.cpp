#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face/EigenAnalysis.h"
#include "face/EigenRendering.h"
#include "face/ImageFile.h"
#include "face/facetrain.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"

namespace {

// The thirteen images of the person in the order of PersonStore::FilePaths: eigenfaces, colour
// faces, display picture, average.
std::vector<cv::Mat> PersonImages(const CFaceTrain& trainer, const cv::Mat& displayPicture) {
    std::vector<cv::Mat> images;
    for (int q = 0; q < CFaceTrain::kEigenCount; ++q)
        images.push_back(RenderEigenFace8(trainer.m_eigenFaces[q]));
    for (int q = 0; q < CFaceTrain::kFaceCount; ++q) images.push_back(g_colourFaces[q]);
    images.push_back(displayPicture);
    images.push_back(RenderAverage8(trainer.m_average));
    return images;
}

// The file's bytes in the store's image format; empty when the image cannot be encoded.
std::vector<unsigned char> Encode(const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    try {
        if (!cv::imencode(PersonStore::kImageEnding, image, bytes)) bytes.clear();
    } catch (const cv::Exception&) {
        bytes.clear();
    }
    return bytes;
}

// Whether recognition will be able to compare with the person: it rebuilds the eigen space from
// the stored colour faces as they decode from their files, and skips a person whose faces are
// too much alike there.
bool Comparable(const std::vector<std::vector<unsigned char>>& files) {
    std::vector<cv::Mat> faces;
    for (int q = 0; q < CFaceTrain::kFaceCount; ++q) {
        cv::Mat grey;
        cv::cvtColor(DecodePhoto(files[CFaceTrain::kEigenCount + q]), grey, cv::COLOR_BGR2GRAY);
        faces.push_back(grey);
    }
    return !TooMuchAlike(CalcEigenSpace(faces, CFaceTrain::kEigenCount));
}

}  // namespace

int CFaceTrain::SaveTraining(const std::string& name, const std::string& address,
                             const std::string& occupation, const std::string& otherinfo) {
    // Picture 1 is read afresh; without it the person could never be shown, so nothing is stored.
    const cv::Mat displayPicture = ReadPhoto(g_picturePaths[0]);
    if (displayPicture.empty()) {
        AfxMessageBox("Could not read picture 1: " + g_picturePaths[0]);
        return 0;
    }
    std::vector<std::vector<unsigned char>> files;
    for (const cv::Mat& image : PersonImages(*this, displayPicture)) {
        files.push_back(Encode(image));
        if (files.back().empty()) {
            AfxMessageBox("Could not encode the images of the person");
            return 0;
        }
    }
    if (!Comparable(files)) {
        AfxMessageBox(
            "The six faces are too much alike to tell this person from others: nothing was "
            "saved. Load six different photos of the person.");
        return 0;
    }

    PersonStore store(m_db, m_imagesPath);
    std::string problem = store.Open(m_dbPath, PersonStore::IfMissing::Create);
    const int id = problem.empty()
                       ? store.AddPerson(m_threshold, {name, address, occupation, otherinfo},
                                         m_normCoeffs, files, problem)
                       : 0;
    // Every transaction has ended by now, so the message box holds no lock on face.db.
    AfxMessageBox(id != 0 ? "Training Data has been Saved." : problem);
    return id;
}
