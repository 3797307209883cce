// The enrolment image windows: the tiled pictures, a picture on its own at a click, the prepared
// faces and the eigenfaces. Everything goes through the image-window and message hooks, so the
// GUI, the command-line tool and the tests see the same windows.

#include <algorithm>
#include <set>
#include <string>

#include <opencv2/imgproc.hpp>

#include "face/FaceDetector.h"
#include "face/FaceTrain.h"
#include "face/ImageFile.h"
#include "platform/ImageWindows.h"
#include "platform/MessageBox.h"

namespace {

const std::string kPicturesWindow = "Image";
const std::string kPreparedWindow = "Face Prepared";
const std::string kEigenWindow = "Eigen Faces";

// Mouse event codes of OpenCV's windows (cv::EVENT_LBUTTONDOWN, cv::EVENT_RBUTTONDOWN); the core
// does not link the window library.
constexpr int kLeftButtonDown = 1;
constexpr int kRightButtonDown = 2;

constexpr int kMaxTiles = 12;
constexpr int kTileGap = 20;  // also the margin at the left and top
// Margins and gaps of the tiled canvas: a mid grey that neither a dark nor a light picture blends
// into.
const cv::Scalar kCanvasBackground(128, 128, 128);

struct TileLayout {
    int columns;
    int rows;
    int size;  // the longer side of every tile
};

TileLayout LayoutFor(int count) {
    if (count == 1) return {1, 1, 300};
    if (count == 2) return {2, 1, 300};
    if (count <= 4) return {2, 2, 300};
    if (count <= 6) return {3, 2, 200};
    if (count <= 8) return {4, 2, 200};
    return {4, 3, 150};
}

// The picture (1 to 6) whose click region of "Image" holds the point, or 0. The regions are the
// 200 x 150 tiles of six landscape 4:3 pictures, whatever was drawn; all bounds are exclusive.
int PictureAt(int x, int y) {
    for (int row = 0; row < 2; ++row) {
        const int top = kTileGap + row * (200 + kTileGap);
        if (y <= top || y >= top + 150) continue;
        for (int column = 0; column < 3; ++column) {
            const int left = kTileGap + column * (200 + kTileGap);
            if (x > left && x < left + 200) return row * 3 + column + 1;
        }
    }
    return 0;
}

// The picture windows that clicks opened, by name. A later load may have changed the paths, and
// its windows would then outlive the dialog.
std::set<std::string>& ClickedPictureWindows() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

void CFaceTrain::ShowManyImages(const std::string& title, std::span<const cv::Mat> images) {
    const int count = static_cast<int>(images.size());
    if (count < 1) {
        AfxMessageBox("Number of arguments too small....\n");
        return;
    }
    if (count > kMaxTiles) {
        AfxMessageBox("Number of arguments too large....\n");
        return;
    }
    const TileLayout layout = LayoutFor(count);
    cv::Mat canvas(60 + layout.size * layout.rows, 100 + layout.size * layout.columns, CV_8UC3,
                   kCanvasBackground);

    int x = kTileGap;
    int y = kTileGap;
    for (int i = 0; i < count; ++i) {
        const cv::Mat& image = images[i];
        if (image.empty()) {
            AfxMessageBox("Invalid arguments");
            return;
        }
        const float scale = static_cast<float>(std::max(image.cols, image.rows)) / layout.size;
        if (i % layout.columns == 0 && x != kTileGap) {
            x = kTileGap;
            y += layout.size + kTileGap;
        }
        // The quotients are taken in double, so the float scale's excess shows: 3.2f is a little
        // more than 3.2 and a 640 x 480 picture gets a tile of 199 x 149. A very thin picture
        // still gets a tile one pixel wide rather than an empty one, which resize rejects.
        const int width = std::max(1, static_cast<int>(static_cast<double>(image.cols) / scale));
        const int height = std::max(1, static_cast<int>(static_cast<double>(image.rows) / scale));
        cv::Mat tile = canvas(cv::Rect(x, y, width, height));
        cv::resize(image, tile, tile.size(), 0, 0, cv::INTER_LINEAR);
        x += layout.size + kTileGap;
    }
    ShowImageWindow(title, canvas);
    SetImageWindowMouseCallback(kPicturesWindow, OnImageWindowMouse, nullptr);
}

void OnImageWindowMouse(int event, int x, int y, int /*flags*/, void* /*userData*/) {
    if (event != kLeftButtonDown && event != kRightButtonDown) return;
    const int picture = PictureAt(x, y);
    if (picture == 0) return;
    const std::string& path = g_picturePaths[picture - 1];
    const cv::Mat& loaded = g_pictures[picture - 1];
    // No picture is loaded for this tile yet (the window was tiled from other images).
    if (loaded.empty()) return;

    if (event == kLeftButtonDown) {
        ShowImageWindow(path, loaded);
        ClickedPictureWindows().insert(path);
        return;
    }
    // The right button shows the picture as it is on file: read afresh, scaled, no outlines.
    const cv::Mat fromFile = ReadPhoto(path);
    if (fromFile.empty()) {
        AfxMessageBox("Picture " + std::to_string(picture) + " could not be read from \"" + path +
                      "\".");
        return;
    }
    // Scaled as it was searched: with its proportions kept where that is what was loaded.
    const FaceDetector::ScaledPhoto scaled = FaceDetector::ScalePhoto(fromFile);
    const bool kept =
        !scaled.keptProportions.empty() && loaded.size() == scaled.keptProportions.size();
    ShowImageWindow(path, kept ? scaled.keptProportions : scaled.picture);
    ClickedPictureWindows().insert(path);
}

void CFaceTrain::ShowPictures() { ShowManyImages(kPicturesWindow, g_pictures); }

void CFaceTrain::ShowFaceStrip(const std::string& title, const Faces& images) {
    cv::Mat canvas(kFaceSize, kFaceSize * kFaceCount, CV_8UC1);
    for (int i = 0; i < kFaceCount; ++i) {
        // Before loading or after training there are no faces to show.
        if (images[i].empty()) {
            AfxMessageBox("Invalid arguments");
            return;
        }
        cv::Mat slot = canvas(cv::Rect(kFaceSize * i, 0, kFaceSize, kFaceSize));
        images[i].copyTo(slot);
    }
    ShowImageWindow(title, canvas);
}

void CFaceTrain::ShowPreparedFaces() { ShowFaceStrip(kPreparedWindow, m_faces); }

void CFaceTrain::ShowEigenFaces() {
    Faces strip;
    std::copy(m_eigenFaces8.begin(), m_eigenFaces8.end(), strip.begin());
    strip.back() = m_average8;
    ShowFaceStrip(kEigenWindow, strip);
}

void CFaceTrain::CloseWindows() {
    DestroyImageWindow(kPicturesWindow);
    for (const std::string& path : g_picturePaths) DestroyImageWindow(path);
    DestroyImageWindow(kEigenWindow);
    DestroyImageWindow(kPreparedWindow);
    for (const std::string& name : ClickedPictureWindows()) {
        if (std::find(g_picturePaths.begin(), g_picturePaths.end(), name) == g_picturePaths.end())
            DestroyImageWindow(name);
    }
    ClickedPictureWindows().clear();
}
