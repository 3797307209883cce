#include "recognition/GalleryEntry.h"

#include <numeric>

GalleryEntry MakeEntry(int id, const StoredFaces& faces) {
    GalleryEntry entry;
    entry.id = id;
    PersonSpace person;
    if (!RebuildSpace(id, faces, person, entry.skipped)) return entry;
    entry.coeffs = person.coeffs;
    entry.normCoeffs = person.normCoeffs;

    std::vector<std::uint8_t> sixFaces(static_cast<size_t>(kFacesPerPerson) * kFacePixels);
    for (int f = 0; f < kFacesPerPerson; ++f) {
        CV_Assert(faces[f].type() == CV_8UC1 && faces[f].size() == cv::Size(kFaceSide, kFaceSide));
        const cv::Mat pixels = faces[f].isContinuous() ? faces[f] : faces[f].clone();
        std::copy(pixels.data, pixels.data + kFacePixels, sixFaces.begin() + f * kFacePixels);
    }
    entry.faces = SharedBytes(std::move(sixFaces));
    std::array<const std::uint8_t*, kFacesPerPerson> face{};
    for (int f = 0; f < kFacesPerPerson; ++f) face[f] = entry.faces.data() + f * kFacePixels;

    // Each eigenface lies in the span of the faces around their mean: eigenface e = centred^T a
    // for the a that solves gram a = centred eigenface e. The centred Gram matrix has rank five
    // (the mean is taken out), so the least-norm solution is taken; it has sum(a) = 0. Then
    // test . eigenface e = sum a_f (test . face f - test . mean), and test . mean is the average
    // of the six dot products, which gives the weights.
    //
    // The Gram matrix of the faces around their mean comes from that of the faces themselves,
    // exact in integers: (f - m) . (g - m) = f . g - f . m - g . m + m . m, with m the mean.
    std::array<std::array<double, kFacesPerPerson>, kFacesPerPerson> raw{};
    std::array<double, kFacesPerPerson> rowSums{};
    double total = 0;
    std::vector<std::int16_t> wide(kFacePixels);
    for (int f = 0; f < kFacesPerPerson; ++f) {
        std::copy(face[f], face[f] + kFacePixels, wide.begin());
        std::array<std::int32_t, kFacesPerPerson> dots{};
        SixFaceDots(wide.data(), entry.faces.data(), dots.data());
        for (int g = 0; g < kFacesPerPerson; ++g) {
            raw[f][g] = dots[g];
            rowSums[f] += dots[g];
        }
        total += rowSums[f];
    }
    constexpr double kCount = kFacesPerPerson;
    cv::Mat gram(kFacesPerPerson, kFacesPerPerson, CV_64F);
    for (int f = 0; f < kFacesPerPerson; ++f)
        for (int g = 0; g < kFacesPerPerson; ++g)
            gram.at<double>(f, g) =
                raw[f][g] - rowSums[f] / kCount - rowSums[g] / kCount + total / (kCount * kCount);

    // The centred faces' projections on each eigenface, and the average's, in double.
    CV_Assert(person.space.average.isContinuous());
    const float* average = person.space.average.ptr<float>();
    std::vector<float> floatFaces(entry.faces.begin(), entry.faces.end());
    cv::Mat projections(kFacesPerPerson, kCoeffColumns, CV_64F);
    for (int e = 0; e < kCoeffColumns; ++e) {
        CV_Assert(person.space.eigenFaces[e].isContinuous());
        // The rebuild projects the test face around its float average: the offset.
        std::array<double, kFacesPerPerson> dots{};
        EigenFaceDots(person.space.eigenFaces[e].ptr<float>(), floatFaces.data(), average,
                      dots.data(), entry.offsets[e]);
        const double meanDot = std::accumulate(dots.begin(), dots.end(), 0.0) / kCount;
        for (int f = 0; f < kFacesPerPerson; ++f) projections.at<double>(f, e) = dots[f] - meanDot;
    }
    cv::Mat a;
    cv::solve(gram, projections, a, cv::DECOMP_SVD);
    for (int e = 0; e < kCoeffColumns; ++e) {
        double sum = 0;
        for (int f = 0; f < kFacesPerPerson; ++f) sum += a.at<double>(f, e);
        for (int f = 0; f < kFacesPerPerson; ++f)
            entry.weights[e][f] = a.at<double>(f, e) - sum / kFacesPerPerson;
    }
    return entry;
}

PreparedFace::PreparedFace(const cv::Mat& testFace) : m_pixels(kFacePixels) {
    CV_Assert(testFace.type() == CV_8UC1 && testFace.size() == cv::Size(kFaceSide, kFaceSide));
    const cv::Mat face = testFace.isContinuous() ? testFace : testFace.clone();
    std::copy(face.data, face.data + kFacePixels, m_pixels.begin());
}

ProbeCoeffs EntryCoefficients(const GalleryEntry& entry, const PreparedFace& face) {
    std::array<std::int32_t, kFacesPerPerson> dots{};
    SixFaceDots(face.Pixels(), entry.faces.data(), dots.data());
    ProbeCoeffs coeffs{};
    for (int e = 0; e < kCoeffColumns; ++e) {
        double projection = 0;
        for (int f = 0; f < kFacesPerPerson; ++f) projection += entry.weights[e][f] * dots[f];
        // Stored in single precision, as the rebuild's coefficients are.
        coeffs[e] = static_cast<float>(projection - entry.offsets[e]);
    }
    return coeffs;
}

double ScoreEntry(const GalleryEntry& entry, const PreparedFace& face) {
    return PersonScore(entry.normCoeffs,
                       NormaliseProbe(entry.coeffs, EntryCoefficients(entry, face)));
}
