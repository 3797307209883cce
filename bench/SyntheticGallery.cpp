#include "SyntheticGallery.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "db/DbConnection.h"
#include "face/FaceDetector.h"
#include "face/FaceFormat.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "persons/FileEnv.h"
#include "persons/PersonStore.h"

namespace {

constexpr int kSourceSize = 140;
constexpr int kFaceSize = kFaceSide;

// The largest face the cascade finds in the photo (astronaut.png has a false one on the suit),
// with a margin of 20% around it, and its mirror image.
void AddFace(const cv::Mat& photo, std::vector<cv::Rect> faces, std::vector<cv::Mat>& sources) {
    std::sort(faces.begin(), faces.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
    faces.resize(std::min<size_t>(faces.size(), 1));
    for (const cv::Rect& face : faces) {
        const int margin = face.width / 5;
        cv::Rect wider(face.x - margin, face.y - margin, face.width + 2 * margin,
                       face.height + 2 * margin);
        wider &= cv::Rect(0, 0, photo.cols, photo.rows);
        cv::Mat source;
        cv::resize(photo(wider), source, cv::Size(kSourceSize, kSourceSize), 0, 0, cv::INTER_AREA);
        sources.push_back(source);
        cv::Mat mirrored;
        cv::flip(source, mirrored, 1);
        sources.push_back(mirrored);
    }
}

// A random small change of one face: turned, scaled, shifted, lit.
cv::Mat Changed(const cv::Mat& face, cv::RNG& rng, double degrees, double scale, double shift,
                double light) {
    const cv::Point2f centre(kSourceSize / 2.0f, kSourceSize / 2.0f);
    cv::Mat move = cv::getRotationMatrix2D(centre, rng.uniform(-degrees, degrees),
                                           1.0 + rng.uniform(-scale, scale));
    move.at<double>(0, 2) += rng.uniform(-shift, shift);
    move.at<double>(1, 2) += rng.uniform(-shift, shift);
    cv::Mat out;
    cv::warpAffine(face, out, move, face.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    out.convertTo(out, CV_8UC3, 1.0 + rng.uniform(-light, light) / 100.0,
                  rng.uniform(-light, light));
    return out;
}

}  // namespace

SyntheticGallery::SyntheticGallery(const std::filesystem::path& photoFolder) {
    FaceDetector detector;
    if (!detector.LoadCascade(ORVANTA_CASCADE)) throw std::runtime_error("no cascade");
    // messi5's face is small; at twice the size it is found.
    for (const auto& [name, factor] :
         {std::pair{"grace_hopper.jpg", 1.0}, std::pair{"astronaut.png", 1.0},
          std::pair{"messi5.jpg", 2.0}}) {
        cv::Mat photo = ReadPhoto((photoFolder / name).string());
        if (photo.empty()) throw std::runtime_error("cannot read " + std::string(name));
        cv::resize(photo, photo, cv::Size(), factor, factor, cv::INTER_CUBIC);
        photo = FaceDetector::ScaleImage(photo).clone();
        AddFace(photo, detector.FindFaces(photo), m_sources);
    }
    if (m_sources.size() < 2) throw std::runtime_error("too few faces in the photos");
}

cv::Mat SyntheticGallery::PersonFace(int id, int face) const {
    // The person: a face of its own, blended with another one.
    cv::RNG person(0x5eed0000u + static_cast<unsigned>(id));
    const cv::Mat& first = m_sources[id % m_sources.size()];
    const cv::Mat& second = m_sources[(id / m_sources.size() + 1 + id) % m_sources.size()];
    cv::Mat blended;
    cv::addWeighted(Changed(first, person, 10, 0.1, 8, 20), 0.75,
                    Changed(second, person, 10, 0.1, 8, 20), 0.25, 0, blended);
    const cv::Scalar tint(person.uniform(-20, 20), person.uniform(-20, 20),
                          person.uniform(-20, 20));
    blended += tint;

    // One of its faces, or (face < 0) a face for a test.
    cv::RNG variant(0xface0000u + static_cast<unsigned>(id) * 131u +
                    static_cast<unsigned>(face + 7));
    cv::Mat changed = Changed(blended, variant, 4, 0.05, 4, 12);
    cv::Mat noise(changed.size(), CV_16SC3);
    variant.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat wide;
    changed.convertTo(wide, CV_16SC3);
    cv::Mat(wide + noise).convertTo(changed, CV_8UC3);

    const int margin = (kSourceSize - kFaceSize) / 2;
    return changed(cv::Rect(margin, margin, kFaceSize, kFaceSize)).clone();
}

namespace {

// The store's own file operations without the syncs: a made-up gallery need not survive a power
// cut, and ten thousand persons would wait on the disk for minutes.
class UnsyncedFiles : public FileEnv {
public:
    std::error_code WriteNewFile(const std::string& path,
                                 std::span<const unsigned char> bytes) override {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file ? std::error_code() : std::make_error_code(std::errc::io_error);
    }
    std::error_code SyncFolder(const std::string&) override { return {}; }
    std::error_code Rename(const std::string& from, const std::string& to) override {
        return PosixFileEnv().Rename(from, to);
    }
    std::error_code Remove(const std::string& path) override { return PosixFileEnv().Remove(path); }
    std::error_code ReadFile(const std::string& path, std::vector<unsigned char>& bytes) override {
        return PosixFileEnv().ReadFile(path, bytes);
    }
    std::error_code ListFolder(const std::string& path, std::vector<std::string>& names) override {
        return PosixFileEnv().ListFolder(path, names);
    }
};

std::vector<unsigned char> Jpeg(const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    if (!cv::imencode(PersonStore::kImageEnding, image, bytes))
        throw std::runtime_error("cannot encode a face");
    return bytes;
}

}  // namespace

std::vector<std::vector<unsigned char>> SyntheticGallery::PersonFiles(int id) const {
    // Only the six faces matter to recognition; the other seven files (eigenfaces, photograph,
    // average) are the first face again.
    std::vector<std::vector<unsigned char>> faces;
    for (int f = 0; f < PersonStore::kFaceCount; ++f) faces.push_back(Jpeg(PersonFace(id, f)));
    std::vector<std::vector<unsigned char>> all(PersonStore::kEigenCount, faces[0]);
    all.insert(all.end(), faces.begin(), faces.end());
    all.push_back(faces[0]);
    all.push_back(faces[0]);
    return all;
}

namespace {

void Store(PersonStore& store, int id, const std::vector<std::vector<unsigned char>>& files) {
    std::string problem;
    if (store.AddPerson(1.0f, {"Person " + std::to_string(id), "", "", ""}, {}, files, problem) !=
        id)
        throw std::runtime_error("cannot store person " + std::to_string(id) + ": " + problem);
}

}  // namespace

void SyntheticGallery::Write(const std::filesystem::path& folder, int count) const {
    DbConnection db;
    db.Open((folder / "face.db").c_str());
    // As for the files: nothing here needs to survive a power cut.
    db.RunStatement("pragma synchronous = off;");
    UnsyncedFiles files;
    PersonStore store(db, (folder / "images").string() + "/", files);
    // The thirteen files of each person, made on all cores a batch at a time, then stored one
    // person after another.
    constexpr int kBatch = 256;
    for (int first = 1; first <= count; first += kBatch) {
        const int last = std::min(count, first + kBatch - 1);
        std::vector<std::vector<std::vector<unsigned char>>> persons(last - first + 1);
        cv::parallel_for_(cv::Range(first, last + 1), [&](const cv::Range& ids) {
            for (int id = ids.start; id < ids.end; ++id) persons[id - first] = PersonFiles(id);
        });
        for (int id = first; id <= last; ++id) Store(store, id, persons[id - first]);
    }
}

void SyntheticGallery::Enrol(PersonStore& store, int id) const {
    Store(store, id, PersonFiles(id));
}

namespace {

constexpr const char* kMarkName = "synthetic-gallery";

std::string MarkText(int count) {
    return "made-up gallery of " + std::to_string(count) + " persons\n";
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

std::filesystem::path SyntheticGallery::Kept(const std::filesystem::path& root, int count) const {
    const std::filesystem::path folder = root / std::to_string(count);
    // The mark is written last: a gallery whose making was cut short has none.
    bool same = FileText(folder / kMarkName) == MarkText(count);
    if (same) {
        DbConnection db;
        db.Open((folder / "face.db").c_str());
        same = PersonStore(db, (folder / "images").string() + "/").PersonIds().size() ==
               static_cast<std::size_t>(count);
    }
    for (const int id : {1, (count + 1) / 2, count}) {
        for (int f = 0; same && f < PersonStore::kFaceCount; ++f) {
            const std::vector<unsigned char> bytes = Jpeg(PersonFace(id, f));
            same = FileText(folder / "images" / PersonStore::ColourFaceName(id, f)) ==
                   std::string(bytes.begin(), bytes.end());
        }
    }
    if (same) return folder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Write(folder, count);
    std::ofstream(folder / kMarkName) << MarkText(count);
    return folder;
}

cv::Mat SyntheticGallery::Probe(int id, int variant) const {
    cv::Mat grey;
    cv::cvtColor(PersonFace(id, -1 - variant), grey, cv::COLOR_BGR2GRAY);
    return grey;
}
