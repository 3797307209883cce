#include "AccuracyMatchers.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <opencv2/face.hpp>

#include "face/EigenAnalysis.h"
#include "recognition/LbpMatcher.h"
#include "recognition/MatchScore.h"
#include "recognition/RecognizeEngine.h"

namespace {

constexpr double kFar = std::numeric_limits<double>::infinity();

// One person's space as CRecognizeEngine::BuildEigenSpace leaves it.
struct PersonSpace {
    bool usable = false;
    EigenSpace space;
    CoeffTable coeffs{};
    CoeffTable normCoeffs{};
};

std::vector<PersonSpace> BuildSpaces(const std::vector<GalleryPerson>& gallery,
                                     const std::string& cascadePath) {
    CRecognizeEngine engine;
    engine.SetupPaths(cascadePath);
    engine.OpenDatabase();
    std::vector<PersonSpace> spaces(gallery.size());
    for (size_t p = 0; p < gallery.size(); ++p) {
        std::string problem;
        PersonSpace& s = spaces[p];
        s.usable = engine.BuildEigenSpace(gallery[p].id, problem);
        if (!s.usable) continue;
        s.space.average = engine.m_average.clone();
        for (const cv::Mat& e : engine.m_eigenFaces) s.space.eigenFaces.push_back(e.clone());
        s.coeffs = engine.m_coeffs;
        s.normCoeffs = engine.m_normCoeffs;
    }
    return spaces;
}

ProbeCoeffs Project(const cv::Mat& probe, const EigenSpace& space) {
    const std::vector<float> coeffs = EigenDecomposite(probe, space);
    ProbeCoeffs out{};
    std::copy(coeffs.begin(), coeffs.end(), out.begin());
    return out;
}

class EigenScoreMatcher : public AccuracyMatcher {
public:
    std::string Name() const override { return "eigen"; }
    void Train(const std::vector<GalleryPerson>& gallery, const std::string& cascade) override {
        m_spaces = BuildSpaces(gallery, cascade);
    }
    std::vector<double> Scores(const cv::Mat& probe) const override {
        std::vector<double> scores;
        for (const PersonSpace& s : m_spaces) {
            if (!s.usable) {
                scores.push_back(kFar);
                continue;
            }
            const ProbeCoeffs norm = NormaliseProbe(s.coeffs, Project(probe, s.space));
            scores.push_back(PersonScore(s.normCoeffs, norm));
        }
        return scores;
    }
    std::optional<double> Threshold() const override { return kNoMatchScore; }

private:
    std::vector<PersonSpace> m_spaces;
};

class FaceSpaceMatcher : public AccuracyMatcher {
public:
    std::string Name() const override { return "face-space"; }
    void Train(const std::vector<GalleryPerson>& gallery, const std::string& cascade) override {
        m_spaces = BuildSpaces(gallery, cascade);
    }
    std::vector<double> Scores(const cv::Mat& probe) const override {
        cv::Mat x;
        probe.convertTo(x, CV_32F);
        std::vector<double> scores;
        for (const PersonSpace& s : m_spaces) {
            if (!s.usable) {
                scores.push_back(kFar);
                continue;
            }
            cv::Mat residual = x - s.space.average;
            for (const cv::Mat& e : s.space.eigenFaces) residual -= residual.dot(e) * e;
            scores.push_back(cv::norm(residual));
        }
        return scores;
    }
    std::optional<double> Threshold() const override { return std::nullopt; }

private:
    std::vector<PersonSpace> m_spaces;
};

class OpenCvMatcher : public AccuracyMatcher {
public:
    explicit OpenCvMatcher(std::string kind) : m_kind(std::move(kind)) {
        if (m_kind == "lbph")
            m_model = cv::face::LBPHFaceRecognizer::create();
        else if (m_kind == "fisher")
            m_model = cv::face::FisherFaceRecognizer::create();
        else if (m_kind == "eigen")
            m_model = cv::face::EigenFaceRecognizer::create();
        else
            throw std::invalid_argument("no OpenCV recogniser " + m_kind);
    }
    std::string Name() const override { return "opencv-" + m_kind; }
    void Train(const std::vector<GalleryPerson>& gallery, const std::string&) override {
        std::vector<cv::Mat> images;
        std::vector<int> labels;
        for (size_t p = 0; p < gallery.size(); ++p) {
            for (const cv::Mat& face : gallery[p].faces) {
                images.push_back(face);
                labels.push_back(static_cast<int>(p));
            }
        }
        m_persons = gallery.size();
        m_model->train(images, labels);
    }
    std::vector<double> Scores(const cv::Mat& probe) const override {
        const cv::Ptr<cv::face::StandardCollector> collector =
            cv::face::StandardCollector::create();
        m_model->predict(probe, collector);
        std::vector<double> scores(m_persons, kFar);
        for (const auto& [label, distance] : collector->getResultsMap()) scores[label] = distance;
        return scores;
    }
    std::optional<double> Threshold() const override { return std::nullopt; }

private:
    std::string m_kind;
    cv::Ptr<cv::face::FaceRecognizer> m_model;
    size_t m_persons = 0;
};

class LbpBenchMatcher : public AccuracyMatcher {
public:
    explicit LbpBenchMatcher(std::string variant) : m_variant(std::move(variant)) {
        if (m_variant == "grid8") m_settings.grid = 8;
        if (m_variant == "grid6") m_settings.grid = 6;
        if (m_variant == "radius2") m_settings.radius = 2;
        if (m_variant == "rim0") m_settings.rim = 0;
        // "distance": the program's settings, plain distances.
    }

    std::string Name() const override { return m_variant.empty() ? "lbp" : "lbp-" + m_variant; }
    void Train(const std::vector<GalleryPerson>& gallery, const std::string&) override {
        m_persons.clear();
        for (const GalleryPerson& p : gallery)
            m_persons.push_back(LbpMatcher::Person(p.faces, m_settings));
    }
    std::vector<double> Scores(const cv::Mat& probe) const override {
        const LbpFeatures features = LbpMatcher::Features(probe, m_settings);
        std::vector<double> distances;
        for (const LbpPerson& person : m_persons)
            distances.push_back(LbpMatcher::Distance(person, features));
        // The candidates are compared on their plain distances, at the run's equal-error point.
        return m_variant.empty() ? LbpMatcher::RelativeScores(distances) : distances;
    }
    std::optional<double> Threshold() const override {
        if (m_variant.empty()) return LbpMatcher::kThreshold;
        return std::nullopt;
    }

private:
    std::string m_variant;
    LbpSettings m_settings;
    std::vector<LbpPerson> m_persons;
};

}  // namespace

std::unique_ptr<AccuracyMatcher> MakeEigenScoreMatcher() {
    return std::make_unique<EigenScoreMatcher>();
}
std::unique_ptr<AccuracyMatcher> MakeFaceSpaceMatcher() {
    return std::make_unique<FaceSpaceMatcher>();
}
std::unique_ptr<AccuracyMatcher> MakeOpenCvMatcher(const std::string& kind) {
    return std::make_unique<OpenCvMatcher>(kind);
}
std::unique_ptr<AccuracyMatcher> MakeLbpMatcher(const std::string& variant) {
    return std::make_unique<LbpBenchMatcher>(variant);
}
