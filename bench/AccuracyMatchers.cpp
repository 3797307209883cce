#include "AccuracyMatchers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include <opencv2/face.hpp>

#include "face/EigenAnalysis.h"
#include "recognition/LbpDecision.h"
#include "recognition/LbpMatcher.h"
#include "recognition/LbpPacking.h"
#include "recognition/LbpScores.h"
#include "recognition/MatchScore.h"
#include "recognition/ParallelFor.h"
#include "recognition/PersonSpace.h"
#include "recognition/RecognizeEngine.h"
#include "recognition/StoredFaces.h"

namespace {

constexpr double kFar = std::numeric_limits<double>::infinity();

// One person's space as RebuildSpace leaves it.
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
    engine.OpenProblem();
    const PersonStore store(engine.m_db, engine.m_imagesPath);
    std::vector<PersonSpace> spaces(gallery.size());
    for (size_t p = 0; p < gallery.size(); ++p) {
        std::string problem;
        StoredFaces faces;
        ::PersonSpace rebuilt;
        PersonSpace& s = spaces[p];
        s.usable = ReadStoredFaces(store, gallery[p].id, faces, problem) &&
                   RebuildSpace(gallery[p].id, faces, rebuilt, problem);
        if (!s.usable) continue;
        s.space = rebuilt.space;
        s.coeffs = rebuilt.coeffs;
        s.normCoeffs = rebuilt.normCoeffs;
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

// A projection learnt from a gallery's stored lbp vectors: the mean taken out, the top
// components of a PCA of a bounded sample, each divided by the square root of its eigenvalue
// (at least `floor` times the largest), then optionally the persons' within-class spread
// whitened away (WCCN) or only the directions where it is least kept (LDA), and the result scaled
// to length 1, so that Euclidean distances are cosine distances. Padded with zeros to whole lbp
// cells, so that the lbp distance with no cell left out is that Euclidean distance.
struct LbpProjection {
    cv::Mat mean;       // 1 x dim
    cv::Mat transform;  // dim x d
    int padded = 0;

    LbpFeatures Apply(const LbpFeatures& x) const {
        const cv::Mat row(1, static_cast<int>(x.size()), CV_32F, const_cast<float*>(x.data()));
        cv::Mat y = (row - mean) * transform;
        const double length = cv::norm(y);
        if (length > 0) y /= length;
        LbpFeatures out(static_cast<std::size_t>(padded), 0.0f);
        std::copy(y.ptr<float>(), y.ptr<float>() + y.cols, out.begin());
        return out;
    }
};

// WCCN: k = 0; LDA: the k directions of least within-class spread; neither: k < 0.
LbpProjection FitLbpProjection(const std::vector<LbpPerson>& persons, int components, double floor,
                               int within, std::size_t maxFaces) {
    constexpr int kCell = 59;
    std::vector<std::pair<std::size_t, std::size_t>> picked;  // (person, face)
    std::size_t all = 0;
    for (const LbpPerson& p : persons) all += p.faces.size();
    const std::size_t step = std::max<std::size_t>(1, (all + maxFaces - 1) / maxFaces);
    // Whole persons, so that the within-class spread sees each one's six faces.
    for (std::size_t p = 0; p < persons.size(); p += step)
        for (std::size_t f = 0; f < persons[p].faces.size(); ++f) picked.emplace_back(p, f);
    const int dim = static_cast<int>(LbpPackedValues(persons[0].faces[0]));
    cv::Mat data(static_cast<int>(picked.size()), dim, CV_32F);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        const LbpFeatures x = UnpackedLbpFeatures(persons[picked[i].first].faces[picked[i].second]);
        std::copy(x.begin(), x.end(), data.ptr<float>(static_cast<int>(i)));
    }
    const int d = std::min(components, data.rows - 1);
    cv::PCA pca(data, cv::noArray(), cv::PCA::DATA_AS_ROW, d);
    LbpProjection projection;
    projection.mean = pca.mean.clone();
    const int kept = pca.eigenvectors.rows;
    cv::Mat transform(dim, kept, CV_32F);
    const double largest = pca.eigenvalues.at<float>(0);
    for (int c = 0; c < kept; ++c) {
        const double value = std::max<double>(pca.eigenvalues.at<float>(c), floor * largest);
        cv::Mat column = pca.eigenvectors.row(c).t() / std::sqrt(std::max(value, 1e-12));
        column.copyTo(transform.col(c));
    }
    if (within >= 0) {
        // The whitened, length-1 sample, each face less its person's mean.
        cv::Mat y = (data - cv::repeat(projection.mean, data.rows, 1)) * transform;
        for (int r = 0; r < y.rows; ++r) y.row(r) /= std::max(cv::norm(y.row(r)), 1e-12);
        cv::Mat scatter = cv::Mat::zeros(kept, kept, CV_64F);
        for (std::size_t i = 0; i < picked.size();) {
            std::size_t j = i;
            while (j < picked.size() && picked[j].first == picked[i].first) ++j;
            cv::Mat group = y.rowRange(static_cast<int>(i), static_cast<int>(j));
            cv::Mat centre;
            cv::reduce(group, centre, 0, cv::REDUCE_AVG);
            cv::Mat centred = group - cv::repeat(centre, group.rows, 1), c64;
            centred.convertTo(c64, CV_64F);
            scatter += c64.t() * c64;
            i = j;
        }
        scatter /= static_cast<double>(picked.size());
        cv::Mat values, vectors;
        cv::eigen(scatter, values, vectors);  // largest first
        const double top = values.at<double>(0);
        cv::Mat w;
        if (within == 0) {
            cv::Mat inverseRoot = cv::Mat::zeros(kept, kept, CV_64F);
            for (int c = 0; c < kept; ++c)
                inverseRoot.at<double>(c, c) =
                    1.0 / std::sqrt(std::max(values.at<double>(c), 0.0) + 1e-3 * top);
            w = vectors.t() * inverseRoot * vectors;
        } else {
            // The directions of least within-class spread among those it spans.
            const int k = std::min(within, kept);
            w = vectors.rowRange(kept - k, kept).t();
        }
        cv::Mat w32;
        w.convertTo(w32, CV_32F);
        transform = transform * w32;
    }
    projection.transform = transform;
    projection.padded = (transform.cols + kCell - 1) / kCell * kCell;
    return projection;
}

// A per-cell transform learnt from a gallery's stored lbp vectors, which keeps the cells (and so
// the cells left out of a distance): each cell's 59 values multiplied by the inverse square root
// of their covariance over the sampled faces, of all faces (`within` false) or of each face less
// its person's mean (true), each eigenvalue raised by `floor` times their mean.
struct LbpCellTransform {
    std::vector<cv::Mat> cells;  // 59 x 59 each

    LbpFeatures Apply(const LbpFeatures& x) const {
        constexpr int kCell = 59;
        LbpFeatures out(x.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const cv::Mat in(1, kCell, CV_32F, const_cast<float*>(x.data() + c * kCell));
            cv::Mat y(1, kCell, CV_32F, out.data() + c * kCell);
            cv::gemm(in, cells[c], 1.0, cv::noArray(), 0.0, y);
        }
        return out;
    }
};

LbpCellTransform FitLbpCellTransform(const std::vector<LbpPerson>& persons, bool within,
                                     double floor, std::size_t maxFaces) {
    constexpr int kCell = 59;
    std::size_t all = 0;
    for (const LbpPerson& p : persons) all += p.faces.size();
    const std::size_t step = std::max<std::size_t>(1, (all + maxFaces - 1) / maxFaces);
    const int cells = static_cast<int>(LbpPackedValues(persons[0].faces[0])) / kCell;
    std::vector<std::vector<LbpFeatures>> unpacked(persons.size());
    for (std::size_t p = 0; p < persons.size(); p += step)
        for (const std::vector<std::uint8_t>& face : persons[p].faces)
            unpacked[p].push_back(UnpackedLbpFeatures(face));
    LbpCellTransform transform;
    for (int c = 0; c < cells; ++c) {
        cv::Mat rows;
        for (std::size_t p = 0; p < persons.size(); p += step) {
            cv::Mat group(static_cast<int>(unpacked[p].size()), kCell, CV_64F);
            for (int f = 0; f < group.rows; ++f)
                for (int b = 0; b < kCell; ++b)
                    group.at<double>(f, b) = unpacked[p][f][c * kCell + b];
            if (within) {
                cv::Mat centre;
                cv::reduce(group, centre, 0, cv::REDUCE_AVG);
                group -= cv::repeat(centre, group.rows, 1);
            }
            rows.push_back(group);
        }
        if (!within) {
            cv::Mat centre;
            cv::reduce(rows, centre, 0, cv::REDUCE_AVG);
            rows -= cv::repeat(centre, rows.rows, 1);
        }
        const cv::Mat covariance = rows.t() * rows / static_cast<double>(rows.rows);
        cv::Mat values, vectors;
        cv::eigen(covariance, values, vectors);
        const double raise = floor * cv::mean(values)[0] + 1e-12;
        cv::Mat scale = cv::Mat::zeros(kCell, kCell, CV_64F);
        for (int i = 0; i < kCell; ++i)
            scale.at<double>(i, i) = 1.0 / std::sqrt(std::max(values.at<double>(i), 0.0) + raise);
        cv::Mat w = vectors.t() * scale * vectors, w32;
        w.convertTo(w32, CV_32F);
        transform.cells.push_back(w32);
    }
    return transform;
}

// A variant is a list of changes to the program's settings joined by '-', e.g. "r1-t0-second":
// g grid, r radius, q a second radius, o overlapping cells, c centre weight, t cells left out, m
// rim, a degrees the test face is turned (a0: not turned), n persons compared with it turned, P
// the reference taken from the other persons' distances rather than from their faces' (the
// earlier versions), x a threshold of this many ten-thousandths, "before" the fixed threshold per
// gallery size of the version before the gallery's own one (0.8695 at 1,000 persons, 0.006 more
// for every tenfold fewer), f the gallery's own threshold at a false-match rate of this many
// tenths of a percent, ggK that threshold raised until K % of the stored faces scored as
// genuine photos are named (gg0: not raised), e that threshold at the empirical rate instead of the
// normal fit's, mean the normal fit from the mean and the standard deviation (the program's from
// the median and the median absolute deviation), G a smallest-extreme-value fit from the
// quartiles instead, T the sample's stranger scores with the nearest persons compared turned too
// (as a test face is), DK the best score lowered by K hundredths of its lead over the second, eer
// the run's equal-error threshold instead (how well the score separates at best), p0 / p1 without /
// with the photometric normalisation, wD the vectors projected to D components learnt from the
// gallery (LbpProjection; from 3 persons on, no cell left out) with hK their eigenvalue floor in
// ten-thousandths of the largest (h10000: not whitened), SK at most K faces fitted on, and after it
// wccn (the within-class spread whitened) or ldaK (only the K directions of least within-class
// spread), ctK / cwK each cell's values whitened by their covariance over all faces / within each
// person (LbpCellTransform, the eigenvalues raised by K hundredths of their mean; from 3 persons
// on); and how distances become scores: the program's relative scores unless "plain" (the
// distances), "second" (over the nearest other person's, at most 5.5: the first version of this
// matcher), "k5" (over the mean of the five nearest others), "z" (z-score against the others),
// "median" (over the others' median: the second version) or "sK" (over the others' median less K
// hundredths of their standard deviation: the score of P-a0 with K = 50). Candidates have no
// threshold of their own unless given one: the bench shows them at the run's equal-error point.
class LbpBenchMatcher : public AccuracyMatcher {
public:
    explicit LbpBenchMatcher(std::string variant) : m_variant(std::move(variant)) {
        std::stringstream in(m_variant);
        for (std::string item; std::getline(in, item, '-');) {
            if (item == "plain" || item == "second" || item == "k5" || item == "z" ||
                item == "median") {
                m_rule = item;
                continue;
            }
            if (item.size() > 1 && item[0] == 's') {
                m_rule = item.substr(0, 1);  // "s"; assigning the literal trips GCC 12's -Wrestrict
                m_spread = std::stoi(item.substr(1)) / 100.0;
                continue;
            }
            if (item.size() > 2 && item.starts_with("gg")) {
                m_genuineShare = std::stoi(item.substr(2)) / 100.0;
                continue;
            }
            if (item == "P") {
                m_personReference = true;
                continue;
            }
            if (item.size() > 1 && item[0] == 'D') {
                m_gap = std::stoi(item.substr(1)) / 100.0;
                continue;
            }
            if (item == "T") {
                m_sampleTurned = true;
                continue;
            }
            if (item == "G") {
                m_thresholdRule = item;
                continue;
            }
            if (item == "before" || item == "e" || item == "eer" || item == "mean") {
                m_thresholdRule = item;
                continue;
            }
            if (item == "o") {
                m_settings.overlap = true;
                continue;
            }
            if (item.size() > 2 && (item.starts_with("cw") || item.starts_with("ct"))) {
                m_cellWithin = item[1] == 'w';
                m_cellFloor = std::stoi(item.substr(2)) / 100.0;
                continue;
            }
            if (item == "wccn") {
                m_within = 0;
                continue;
            }
            if (item.size() > 3 && item.starts_with("lda")) {
                m_within = std::stoi(item.substr(3));
                continue;
            }
            if (item.size() > 1 && item[0] == 'h') {
                m_floor = std::stoi(item.substr(1)) / 10000.0;
                continue;
            }
            if (item.size() > 1 && item[0] == 'S') {
                m_maxFaces = static_cast<std::size_t>(std::stoi(item.substr(1)));
                continue;
            }
            const char key = item.empty() ? ' ' : item[0];
            const int value = item.size() > 1 ? std::stoi(item.substr(1)) : 0;
            if (key == 'g')
                m_settings.grid = value;
            else if (key == 'r')
                m_settings.radius = value;
            else if (key == 'q')
                m_settings.secondRadius = value;
            else if (key == 'c')
                m_settings.centre = value;
            else if (key == 't')
                m_settings.trim = value;
            else if (key == 'm')
                m_settings.rim = value;
            else if (key == 'a')
                m_settings.turn = value;
            else if (key == 'n')
                m_settings.turnedPersons = value;
            else if (key == 'x')
                m_threshold = value / 10000.0;
            else if (key == 'f')
                m_falseMatchRate = value / 1000.0;
            else if (key == 'p')
                m_settings.photometric = value != 0;
            else if (key == 'w')
                m_components = value;
            else
                throw std::invalid_argument("no lbp variant " + m_variant);
        }
    }

    std::string Name() const override { return m_variant.empty() ? "lbp" : "lbp-" + m_variant; }
    void Train(const std::vector<GalleryPerson>& gallery, const std::string&) override {
        m_persons.clear();
        for (const GalleryPerson& p : gallery)
            m_persons.push_back(LbpMatcher::Person(p.faces, m_settings));
        m_scoreSettings = m_settings;
        m_projection.reset();
        if (m_components > 0 && m_persons.size() >= 3) {
            m_projection = FitLbpProjection(m_persons, m_components, m_floor, m_within, m_maxFaces);
            for (LbpPerson& p : m_persons)
                for (std::vector<std::uint8_t>& f : p.faces)
                    f = PackLbpFeatures(m_projection->Apply(UnpackedLbpFeatures(f)));
            m_scoreSettings.trim = 0;
        }
        if (m_cellFloor && m_persons.size() >= 3) {
            m_cells = FitLbpCellTransform(m_persons, m_cellWithin, *m_cellFloor, m_maxFaces);
            for (LbpPerson& p : m_persons)
                for (std::vector<std::uint8_t>& f : p.faces)
                    f = PackLbpFeatures(m_cells->Apply(UnpackedLbpFeatures(f)));
        }
        // The gallery's own threshold, for the program's score only.
        m_strangerScores.clear();
        if (m_rule.empty() && !m_personReference) {
            std::vector<const LbpPerson*> persons;
            for (const LbpPerson& p : m_persons) persons.push_back(&p);
            LbpSampleScores sampled = LbpScoreSample(Ids(), persons, m_scoreSettings);
            m_strangerScores = std::move(sampled.stranger);
            m_genuineScores = std::move(sampled.genuine);
            if (m_sampleTurned) m_strangerScores = TurnedStrangerScores(gallery);
        }
    }
    // The gallery's persons are numbered in their order.
    std::vector<int> Ids() const {
        std::vector<int> ids(m_persons.size());
        std::iota(ids.begin(), ids.end(), 1);
        return ids;
    }
    // The sampled stored faces' best scores as strangers, each compared with the nearest persons
    // turned as well, as a test face is.
    std::vector<double> TurnedStrangerScores(const std::vector<GalleryPerson>& gallery) const {
        const std::size_t n = m_persons.size(), k = n ? m_persons[0].faces.size() : 0;
        const auto sample = LbpStrangerSample(Ids(), k);
        std::vector<double> best(sample.size(), std::numeric_limits<double>::infinity());
        ParallelFor(
            sample.size(),
            [&](std::size_t s) {
                const auto [own, face] = sample[s];
                const LbpProbe probe = LbpMatcher::Probe(gallery[own].faces[face], m_settings);
                std::vector<double> all(n * k);
                for (std::size_t p = 0; p < n; ++p)
                    LbpMatcher::FaceDistances(m_persons[p], probe.face,
                                              std::span(all).subspan(p * k, k), m_scoreSettings);
                all[own * k + face] = std::numeric_limits<double>::infinity();
                const auto nearest = [&](std::size_t p) {
                    return *std::min_element(all.begin() + p * k, all.begin() + (p + 1) * k);
                };
                std::vector<std::size_t> kept;
                std::vector<double> others;
                for (std::size_t p = 0; p < n; ++p)
                    if (p != own && nearest(p) > nearest(own)) {
                        kept.push_back(p);
                        others.insert(others.end(), all.begin() + p * k, all.begin() + (p + 1) * k);
                    }
                if (others.empty()) return;
                const std::vector<double> scores = LbpScores(
                    others, k,
                    [&](std::size_t i) {
                        return LbpMatcher::TurnedDistance(m_persons[kept[i]], probe,
                                                          m_scoreSettings);
                    },
                    m_scoreSettings);
                best[s] = *std::min_element(scores.begin(), scores.end());
            },
            nullptr);
        std::erase_if(best, [](double b) { return !std::isfinite(b); });
        return best;
    }
    std::vector<double> Scores(const cv::Mat& testFace) const override {
        // The other rules are earlier versions', which never turned the test face.
        LbpSettings probeSettings = m_settings;
        if (!m_rule.empty()) probeSettings.turn = 0;
        LbpProbe probe = LbpMatcher::Probe(testFace, probeSettings);
        if (m_projection) {
            probe.face = m_projection->Apply(probe.face);
            for (LbpFeatures& t : probe.turned) t = m_projection->Apply(t);
        }
        if (m_cells) {
            probe.face = m_cells->Apply(probe.face);
            for (LbpFeatures& t : probe.turned) t = m_cells->Apply(t);
        }
        const auto turned = [&](std::size_t p) {
            return LbpMatcher::TurnedDistance(m_persons[p], probe, m_scoreSettings);
        };
        if (m_rule.empty() && !m_personReference) {
            const std::size_t k = m_persons.empty() ? 1 : m_persons[0].faces.size();
            std::vector<double> faceDistances(m_persons.size() * k);
            for (std::size_t p = 0; p < m_persons.size(); ++p)
                LbpMatcher::FaceDistances(m_persons[p], probe.face,
                                          std::span(faceDistances).subspan(p * k, k),
                                          m_scoreSettings);
            std::vector<double> scores = LbpScores(faceDistances, k, turned, m_scoreSettings);
            if (m_gap > 0 && scores.size() > 1) {
                // The best lowered by its lead over the second: a stranger's best two are close.
                std::vector<double> sorted = scores;
                std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end());
                const auto best = std::min_element(scores.begin(), scores.end());
                *best -= m_gap * (sorted[1] - sorted[0]);
            }
            return scores;
        }
        std::vector<double> distances;
        for (const LbpPerson& person : m_persons)
            distances.push_back(LbpMatcher::Distance(person, probe.face, m_scoreSettings));
        if (m_rule.empty()) return LbpScores(distances, 1, turned, m_scoreSettings);
        if (m_rule == "plain") return distances;
        return OtherRule(distances);
    }
    // Every distance against a reference taken from the others but the nearest, so that the
    // order stays that of the distances.
    std::vector<double> OtherRule(const std::vector<double>& d) const {
        std::vector<double> others = d;
        std::sort(others.begin(), others.end());
        if (!others.empty()) others.erase(others.begin());
        double reference = 5.5, mean = 0, deviation = 1;
        if (m_rule == "second" && !others.empty()) reference = std::min(reference, others[0]);
        if (m_rule == "k5" && !others.empty()) {
            const size_t k = std::min<size_t>(5, others.size());
            reference = std::accumulate(others.begin(), others.begin() + k, 0.0) / k;
        }
        if ((m_rule == "z" || m_rule == "median" || m_rule == "s") && !others.empty()) {
            mean = std::accumulate(others.begin(), others.end(), 0.0) / others.size();
            double squares = 0;
            for (const double x : others) squares += (x - mean) * (x - mean);
            deviation = std::max(1e-9, std::sqrt(squares / others.size()));
        }
        if ((m_rule == "median" || m_rule == "s") && !others.empty()) {
            const double median = others[others.size() / 2];
            reference =
                m_rule == "median" ? median : std::max(median - m_spread * deviation, median / 2);
        }
        std::vector<double> scores;
        for (const double x : d)
            scores.push_back(m_rule == "z" ? (x - mean) / deviation : x / reference);
        return scores;
    }
    std::optional<double> Threshold() const override {
        if (m_threshold) return m_threshold;
        if (m_thresholdRule == "eer") return std::nullopt;
        if (m_thresholdRule == "before")
            return 0.8695 - 0.006 * std::log10(std::max<double>(1, m_persons.size()) / 1000.0);
        if (!m_rule.empty() || m_personReference) return std::nullopt;
        const double rate = m_falseMatchRate.value_or(LbpDecision::kFalseMatchRate);
        if (m_thresholdRule == "e" && !m_strangerScores.empty()) {
            std::vector<double> sorted = m_strangerScores;
            std::sort(sorted.begin(), sorted.end());
            const double at = rate * static_cast<double>(sorted.size() - 1);
            const std::size_t below = static_cast<std::size_t>(at);
            const std::size_t above = std::min(below + 1, sorted.size() - 1);
            return sorted[below] +
                   (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
        }
        if (m_thresholdRule == "G" && m_strangerScores.size() > 2) {
            // A smallest-extreme-value fit from the quartiles: F(x) = 1 - exp(-exp((x - mu) / b)).
            std::vector<double> sorted = m_strangerScores;
            std::sort(sorted.begin(), sorted.end());
            const auto quantile = [&](double q) {
                const double at = q * static_cast<double>(sorted.size() - 1);
                const std::size_t below = static_cast<std::size_t>(at);
                const std::size_t above = std::min(below + 1, sorted.size() - 1);
                return sorted[below] +
                       (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
            };
            const auto z = [](double p) { return std::log(-std::log(1 - p)); };
            const double b = (quantile(0.75) - quantile(0.25)) / (z(0.75) - z(0.25));
            const double mu = quantile(0.5) - b * z(0.5);
            return mu + b * z(rate);
        }
        if (m_thresholdRule == "mean" && m_strangerScores.size() > 2) {
            // The normal fit from the mean and the standard deviation.
            const double n = static_cast<double>(m_strangerScores.size());
            const double mean =
                std::accumulate(m_strangerScores.begin(), m_strangerScores.end(), 0.0) / n;
            double squares = 0;
            for (const double x : m_strangerScores) squares += (x - mean) * (x - mean);
            const LbpDecision median = LbpDecision::FromStrangerScores(m_strangerScores, rate);
            const double z = (median.threshold - median.centre) / median.spread;
            return mean + std::sqrt(squares / (n - 1)) * z;
        }
        return LbpDecision::FromSampleScores({m_strangerScores, m_genuineScores}, rate,
                                             m_genuineShare.value_or(LbpDecision::kGenuineShare))
            .threshold;
    }

private:
    std::string m_variant;
    std::string m_rule;
    bool m_personReference = false;
    bool m_sampleTurned = false;
    double m_gap = 0;
    double m_spread = 0;
    std::optional<double> m_threshold;
    std::string m_thresholdRule;
    std::optional<double> m_falseMatchRate;
    std::optional<double> m_genuineShare;
    std::vector<double> m_strangerScores;
    std::vector<double> m_genuineScores;
    LbpSettings m_settings;
    LbpSettings m_scoreSettings;  // those of the projected vectors, when projected
    int m_components = 0;
    double m_floor = 0;
    int m_within = -1;
    std::size_t m_maxFaces = 2000;
    std::optional<LbpProjection> m_projection;
    std::optional<double> m_cellFloor;
    bool m_cellWithin = false;
    std::optional<LbpCellTransform> m_cells;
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
