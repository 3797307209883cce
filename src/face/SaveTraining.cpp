#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "db/DbException.h"
#include "db/DbTextBuffer.h"
#include "face/EigenRendering.h"
#include "face/ImageFile.h"
#include "face/facetrain.h"
#include "platform/MessageBox.h"

namespace {

// One image file of the person: the name after the id prefix and what it holds.
struct PersonImage {
    std::string suffix;
    cv::Mat image;
};

// The thirteen files in the order they are written: eigenfaces, colour faces, display picture,
// average.
std::vector<PersonImage> PersonImages(const CFaceTrain& trainer, const cv::Mat& displayPicture) {
    std::vector<PersonImage> images;
    for (int q = 0; q < CFaceTrain::kEigenCount; ++q)
        images.push_back({std::to_string(q) + ".jpg", RenderEigenFace8(trainer.m_eigenFaces[q])});
    for (int q = 0; q < CFaceTrain::kFaceCount; ++q)
        images.push_back({"img" + std::to_string(q) + ".jpg", g_colourFaces[q]});
    images.push_back({"img.jpg", displayPicture});
    images.push_back({"avg.jpg", RenderAverage8(trainer.m_average)});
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
    const cv::Mat displayPicture = cv::imread(g_picturePaths[0], cv::IMREAD_COLOR);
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
    m_db.RunStatement("begin immediate;");
    std::vector<std::string> written;
    int id = 0;
    try {
        if (!m_db.HasTable("facedata")) {
            m_db.RunStatement(
                "create table facedata(id integer primary key,threshold float,name char(50),"
                "address char(50),occupation char(50),otherinfo char(100));");
        }
        if (!m_db.HasTable("coeff")) {
            m_db.RunStatement(
                "create table coeff(id int,norm1 float,norm2 float,norm3 float,norm4 float,"
                "norm5 float);");
        }

        DbTextBuffer sql;
        DbPreparedStatement insert = m_db.PrepareStatement(
            sql.Format("insert into facedata(threshold,name,address,occupation,otherinfo) "
                       "values (%f,?,?,?,?);",
                       static_cast<double>(m_threshold)));
        insert.BindText(1, name.c_str());
        insert.BindText(2, address.c_str());
        insert.BindText(3, occupation.c_str());
        insert.BindText(4, otherinfo.c_str());
        insert.Execute();
        id = static_cast<int>(m_db.LastInsertedRowId());

        for (const auto& row : m_normCoeffs) {
            m_db.RunStatement(sql.Format("insert into coeff values (%d,%f,%f,%f,%f,%f);", id,
                                         static_cast<double>(row[0]), static_cast<double>(row[1]),
                                         static_cast<double>(row[2]), static_cast<double>(row[3]),
                                         static_cast<double>(row[4])));
        }

        const std::string prefix = m_imagesPath + std::to_string(id);
        for (const PersonImage& file : PersonImages(*this, displayPicture)) {
            const std::string path = prefix + file.suffix;
            if (!WriteImageFile(path, file.image)) {
                RemoveFiles(written);
                m_db.RunStatement("rollback;");
                AfxMessageBox("Could not write the image file " + path);
                return 0;
            }
            written.push_back(path);
        }
        m_db.RunStatement("commit;");
    } catch (...) {
        RemoveFiles(written);
        try {
            m_db.RunStatement("rollback;");
        } catch (const DbException&) {
            // SQLite has already rolled back after some errors; the transaction is gone either way.
        }
        throw;
    }
    AfxMessageBox("Training Data has been Saved.");
    return id;
}
