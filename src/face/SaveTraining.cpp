#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "db/DbTransaction.h"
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

void RemoveFiles(const std::vector<std::string>& paths) {
    std::error_code ignored;
    for (const std::string& path : paths) std::filesystem::remove(path, ignored);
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
    // Without the images folder every file write would fail and the person stay unrecognisable.
    std::error_code folderError;
    std::filesystem::create_directories(m_imagesPath, folderError);
    if (folderError) {
        AfxMessageBox("Could not create the images folder " + m_imagesPath + ": " +
                      folderError.message());
        return 0;
    }

    // The rows are committed only once all thirteen files are written, so a failure anywhere
    // leaves neither rows nor files of this person behind.
    m_db.Open(m_dbPath.c_str());
    PersonStore store(m_db, m_imagesPath);
    std::vector<std::string> written;
    std::string unwritten;  // the file that could not be written, if any
    int id = 0;
    try {
        DbTransaction transaction(m_db);
        store.CreateMissingTables();
        id = store.InsertPerson(m_threshold, {name, address, occupation, otherinfo}, m_normCoeffs);

        const std::vector<std::string> paths = store.FilePaths(id);
        const std::vector<cv::Mat> images = PersonImages(*this, displayPicture);
        for (std::size_t i = 0; i < paths.size() && unwritten.empty(); ++i) {
            if (WriteImageFile(paths[i], images[i]))
                written.push_back(paths[i]);
            else
                unwritten = paths[i];
        }
        if (unwritten.empty()) transaction.Commit();
    } catch (...) {
        RemoveFiles(written);
        throw;
    }
    // The transaction is rolled back by now, so the message box holds no lock on face.db.
    if (!unwritten.empty()) {
        RemoveFiles(written);
        AfxMessageBox("Could not write the image file " + unwritten);
        return 0;
    }
    AfxMessageBox("Training Data has been Saved.");
    return id;
}
