#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "face/EigenAnalysis.h"
#include "face/EigenRendering.h"
#include "face/FaceTrain.h"
#include "face/ImageFile.h"
#include "persons/PersonStore.h"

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
    EncodeImage(PersonStore::kImageEnding, image, bytes);
    return bytes;
}

// Why recognition could not tell the person from others, or empty text. It rebuilds the eigen
// space from the stored colour faces as they decode from their files: it skips a person whose
// faces are too much alike there, and misses one whose faces are near-copies of one photo.
std::string AlikeProblem(const std::vector<std::vector<unsigned char>>& files) {
    std::vector<cv::Mat> faces;
    for (int q = 0; q < CFaceTrain::kFaceCount; ++q) {
        cv::Mat grey;
        cv::cvtColor(DecodeStoredImage(files[CFaceTrain::kEigenCount + q]), grey,
                     cv::COLOR_BGR2GRAY);
        faces.push_back(grey);
    }
    const EigenSpace space = CalcEigenSpace(faces, CFaceTrain::kEigenCount);
    if (TooMuchAlike(space))
        return "The six faces are too much alike to tell this person from others: nothing was "
               "saved. Load six different photos of the person.";
    if (RecognisableSpread(space, CFaceTrain::kFaceCount) < kMinRecognisableSpread)
        return "The six faces are near-copies of one photo, too much alike to tell this person "
               "from others: nothing was saved. Load six different photos of the person.";
    return {};
}

}  // namespace

SaveOutcome CFaceTrain::SaveTraining(const std::string& name, const std::string& address,
                                     const std::string& occupation, const std::string& otherinfo) {
    // Picture 1 as it was loaded, not as its file may be by now; without it the person could
    // never be shown, so nothing is stored.
    const cv::Mat displayPicture = m_photoFile.empty() ? cv::Mat() : DecodeStoredImage(m_photoFile);
    if (displayPicture.empty()) return {0, "Could not read picture 1: " + g_picturePaths[0]};
    std::vector<std::vector<unsigned char>> files;
    for (const cv::Mat& image : PersonImages(*this, displayPicture)) {
        files.push_back(Encode(image));
        if (files.back().empty()) return {0, "Could not encode the images of the person"};
    }
    if (std::string problem = AlikeProblem(files); !problem.empty()) return {0, std::move(problem)};

    PersonStore store(m_db, m_imagesPath);
    std::string problem = store.Open(m_dbPath, PersonStore::IfMissing::Create);
    const int id = problem.empty()
                       ? store.AddPerson(m_threshold, {name, address, occupation, otherinfo},
                                         m_normCoeffs, files, problem)
                       : 0;
    return {id, id != 0 ? std::string() : problem};
}
