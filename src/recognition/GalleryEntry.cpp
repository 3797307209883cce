#include "recognition/GalleryEntry.h"

#include <numeric>

namespace {

// A face as one row of doubles.
cv::Mat Row64(const cv::Mat& image) {
    cv::Mat row;
    image.reshape(1, 1).convertTo(row, CV_64F);
    return row;
}

}  // namespace

GalleryEntry MakeEntry(int id, const StoredFaces& faces) {
    GalleryEntry entry;
    entry.id = id;
    PersonSpace person;
    if (!RebuildSpace(id, faces, person, entry.skipped)) return entry;
    entry.coeffs = person.coeffs;
    entry.normCoeffs = person.normCoeffs;

    entry.faces.resize(static_cast<size_t>(kFacesPerPerson) * kFacePixels);
    cv::Mat data(kFacesPerPerson, kFacePixels, CV_64F);
    for (int f = 0; f < kFacesPerPerson; ++f) {
        CV_Assert(faces[f].type() == CV_8UC1 && faces[f].size() == cv::Size(100, 100));
        const cv::Mat face = faces[f].isContinuous() ? faces[f] : faces[f].clone();
        std::copy(face.data, face.data + kFacePixels, entry.faces.begin() + f * kFacePixels);
        Row64(face).copyTo(data.row(f));
    }

    // Each eigenface lies in the span of the faces around their mean: eigenface e = centred^T a
    // for the a that solves gram a = centred eigenface e. The centred Gram matrix has rank five
    // (the mean is taken out), so the least-norm solution is taken; it has sum(a) = 0. Then
    // test . eigenface e = sum a_f (test . face f - test . mean), and test . mean is the average
    // of the six dot products, which gives the weights.
    cv::Mat mean;
    cv::reduce(data, mean, 0, cv::REDUCE_AVG, CV_64F);
    const cv::Mat centred = data - cv::repeat(mean, kFacesPerPerson, 1);
    const cv::Mat gram = centred * centred.t();
    const cv::Mat average = Row64(person.space.average);
    cv::Mat projections(kFacesPerPerson, kCoeffColumns, CV_64F);
    for (int e = 0; e < kCoeffColumns; ++e) {
        const cv::Mat eigenFace = Row64(person.space.eigenFaces[e]);
        cv::Mat(centred * eigenFace.t()).copyTo(projections.col(e));
        // The rebuild projects the test face around its float average.
        entry.offsets[e] = average.dot(eigenFace);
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
    CV_Assert(testFace.type() == CV_8UC1 && testFace.size() == cv::Size(100, 100));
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
