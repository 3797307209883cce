/*
 * Prepares what an enrolment needs and carries it out with the real trainer: source photos, the
 * cascade in a working folder, then loading, training and saving. EnrolPerson builds on
 * TrainPerson, and the folder of the cascade path decides where the person is stored.
 */
#include "common/Enrolment.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/TempDir.h"
#include "face/FileLocations.h"

std::vector<std::string> PersonPhotos(const std::filesystem::path& folder) {
    cv::Mat messi;
    cv::resize(cv::imread(TestData("messi5.jpg")), messi, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
    const std::string bigMessi = (folder / "messi5x2.png").string();
    cv::imwrite(bigMessi, messi);
    return {TestData("grace_hopper.jpg"), bigMessi, TestData("astronaut.png")};
}

std::string CopyCascadeInto(const std::filesystem::path& folder) {
    const std::filesystem::path cascade = folder / kCascadeFileName;
    std::filesystem::copy_file(ORVANTA_CASCADE, cascade,
                               std::filesystem::copy_options::overwrite_existing);
    return cascade.string();
}

std::unique_ptr<CFaceTrain> TrainPerson(const std::string& cascadePath, const PhotoSet& set) {
    auto trainer = std::make_unique<CFaceTrain>(cascadePath);
    // LoadFaces answers with a problem text, empty on success; it has to run before Train is given
    // m_faces.
    if (const std::string problem = trainer->LoadFaces(set.training); !problem.empty()) {
        ADD_FAILURE() << problem;
        return nullptr;
    }
    trainer->Train(trainer->m_faces);
    return trainer;
}

int EnrolPerson(const std::string& cascadePath, const PhotoSet& set, const std::string& name) {
    const std::unique_ptr<CFaceTrain> trainer = TrainPerson(cascadePath, set);
    // 0 also stands for photos that failed to load, in which case nothing is saved.
    return trainer ? trainer->SaveTraining(name, "address", "occupation", "info").id : 0;
}
