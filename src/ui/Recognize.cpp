#include "ui/Recognize.h"

#include <opencv2/imgproc.hpp>

#include "db/DbException.h"
#include "face/FaceDetector.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "persons/PersonStore.h"
#include "platform/FileDialog.h"
#include "platform/ImageWindows.h"
#include "platform/MessageBox.h"
#include "recognition/MatchReport.h"
#include "ui/CaptureWindow.h"
#include "ui/DatabaseError.h"
#include "ui/MatchMethodSetting.h"

cv::Mat g_testPicture;
cv::Mat g_testFace;

namespace {

const std::string kPictureWindow = "Image";
const std::string kMatchWindow = "Image Match";

constexpr int kEditImagePath = 1020;
constexpr int kOpenButton = 1000;

// OpenCV's cv::EVENT_LBUTTONDOWN; the image windows pass OpenCV's event codes.
constexpr int kLeftButtonDown = 1;
// The face a click matched, over its red outline: green and thicker.
const cv::Scalar kMatchedOutline(0, 255, 0);
constexpr int kMatchedOutlineWidth = 5;

// Persons the engine could not compare, and why; empty when every person was compared.
std::string SkippedText(const MatchResult& result) {
    std::string lines;
    int count = 0;
    for (const MatchResult::Person& person : result.persons) {
        if (person.skipped.empty()) continue;
        ++count;
        lines += "\nPerson " + std::to_string(person.id) + ": " + person.skipped;
    }
    if (count == 0) return {};
    return std::to_string(count) +
           (count == 1 ? " enrolled person was" : " enrolled persons were") +
           " left out of the match:" + lines;
}

}  // namespace

CRecognize::CRecognize(CWnd* parent) : CDialog(137, parent) {
    BindCommand(kOpenButton, &CRecognize::OnOpen);
    BindCommand(IDOK, &CRecognize::OnGo);
    BindEditChange(kEditImagePath, &CRecognize::OnChangeImagePath);
}

void CRecognize::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnGo);
    DDX_Control(pDX, kOpenButton, m_btnOpen);
    DDX_Text(pDX, kEditImagePath, m_strImagePath);
}

bool CRecognize::OnInitDialog() {
    CDialog::OnInitDialog();
    m_method = LoadMatchMethod();
    if (CMenu* menu = GetSystemMenu()) {
        AppendMatchMethodEntries(*menu, m_method);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, IDM_RECOGNIZE_CAMERA, "Recognize from camera...");
    }
    SetupPaths(m_strCascadePath);  // keeps the received path in m_cascadePath
    m_strCascadePath = DeriveFileLocations(m_cascadePath).folder;
    try {
        if (!OpenDatabase()) DestroyWindow();
    } catch (const DbException& error) {
        // A file that is not a database, or one locked past the busy wait: nothing to match
        // against, so the dialog ends as it does without the tables.
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
        DestroyWindow();
    }
    // A photograph named before the run (orvanta PHOTO) can be matched at once.
    EnableGo();
    // Typing a path is the first thing to do here; the first tab stop would be Cancel.
    if (CWnd* path = GetDlgItem(kEditImagePath)) path->SetFocus();
    return false;
}

bool CRecognize::OpenDatabase() {
    const std::string problem = OpenProblem();
    if (!problem.empty()) AfxMessageBox(problem);
    return problem.empty();
}

std::string CRecognize::BrowseForImage() {
    return BrowseForOpenFile(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

void CRecognize::OnOpen() {
    // Cancelling keeps the path that was there, typed or chosen.
    const std::string path = BrowseForImage();
    if (path.empty()) return;
    m_strImagePath = path;
    UpdateData(false);
    EnableGo();
    m_btnGo.SetFocus();
}

void CRecognize::OnChangeImagePath() {
    UpdateData(true);
    EnableGo();
}

void CRecognize::EnableGo() { m_btnGo.EnableWindow(!m_strImagePath.empty()); }

void CRecognize::OnGo() {
    const std::string path = m_strImagePath;
    const cv::Mat photo = ReadPhoto(path);
    if (photo.empty()) {
        // The windows would show the last photograph as if it were this one.
        DestroyImageWindow(kMatchWindow);
        DestroyImageWindow(kPictureWindow);
        AfxMessageBox("Could not read picture: " + path);
        return;
    }
    RecognizePhoto(photo, path);
}

void CRecognize::RecognizePhoto(const cv::Mat& photo, const std::string& name) {
    g_testFace = cv::Mat(kFaceSize, kFaceSize, CV_8UC1, cv::Scalar::all(0));
    m_faceBoxes.clear();
    m_searchedPicture.release();

    const DetectedFace found = DetectFace(photo, g_testPicture);
    const cv::Mat& face = found.face;
    if (face.empty()) {
        // Matching an undefined face would report a stranger; the picture shows what was
        // searched.
        DestroyImageWindow(kMatchWindow);
        ShowImageWindow(kPictureWindow, g_testPicture);
        AfxMessageBox(found.cascadeLoaded ? kNoFaceMessage + (": " + name)
                                          : FaceDetector::kCascadeError);
        return;
    }
    face.copyTo(g_testFace);
    ShowImageWindow(kPictureWindow, g_testPicture);
    m_faceBoxes = found.boxes;
    m_searchedPicture = found.searched;
    m_matchedFace = 0;
    SetImageWindowMouseCallback(kPictureWindow, &CRecognize::OnPictureMouse, this);
    MatchTestFace();
}

void CRecognize::OnRecognizeFromCamera() {
    const auto recognize = [this](const CaptureSource& source, const CaptureView& view) {
        RecognizePhoto(view.frame.image,
                       "frame " + std::to_string(view.frame.number) + " of " + source.Name());
        return true;
    };
    CaptureWindow::Run("Recognize from camera", m_cascadePath,
                       {.caption = "&Recognize", .oneFace = false, .run = recognize},
                       GetSafeHwnd());
}

void CRecognize::OnPictureMouse(int event, int x, int y, int /*flags*/, void* dialog) {
    if (event == kLeftButtonDown) static_cast<CRecognize*>(dialog)->MatchFaceAt({x, y});
}

void CRecognize::MatchFaceAt(cv::Point point) {
    for (std::size_t i = 0; i < m_faceBoxes.size(); ++i) {
        if (!m_faceBoxes[i].contains(point)) continue;
        if (i == m_matchedFace) return;
        m_matchedFace = i;
        // Cut as Go cuts the first face: with its own outline only.
        cv::Mat cut = m_searchedPicture.clone();
        FaceDetector::OutlineAndCut(cut, {m_faceBoxes[i]}, nullptr).copyTo(g_testFace);
        g_testPicture = m_searchedPicture.clone();
        FaceDetector::OutlineAndCut(g_testPicture, m_faceBoxes, nullptr);
        cv::rectangle(g_testPicture, m_faceBoxes[i], kMatchedOutline, kMatchedOutlineWidth);
        ShowImageWindow(kPictureWindow, g_testPicture);
        MatchTestFace();
        return;
    }
}

void CRecognize::MatchTestFace() {
    try {
        const std::string skipped = SkippedText(MatchFace(g_testFace));
        if (!skipped.empty()) AfxMessageBox(skipped);
    } catch (const DbException& error) {
        DestroyImageWindow(kMatchWindow);
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
    }
}

MatchResult CRecognize::MatchFace(const cv::Mat& testFace) {
    const MatchResult result = FindBestMatch(testFace);
    if (result.bestId == 0) {
        // "Image Match" would show the last run's person beside this answer.
        DestroyImageWindow(kMatchWindow);
        if (!result.cancelled) AfxMessageBox(kNoMatchMessage);
    } else {
        ShowMatch(result);
    }
    return result;
}

void CRecognize::ShowMatch(const MatchResult& result) {
    PersonStore store(m_db, m_imagesPath);
    const int id = result.bestId;
    // A missing photograph only leaves the window out (it would show the last run's person);
    // the details are still reported.
    const cv::Mat photo = store.ReadImage(store.PhotoPath(id));
    if (photo.empty()) {
        DestroyImageWindow(kMatchWindow);
    } else {
        ShowImageWindow(kMatchWindow, ScaleImage(photo));
    }
    AfxMessageBox(MatchReportText(store, result, m_method));
}

void CRecognize::OnSysCommand(unsigned id, long lParam) {
    if ((id & 0xFFF0) == IDM_RECOGNIZE_CAMERA) {
        OnRecognizeFromCamera();
        return;
    }
    if (const std::optional<MatchMethod> method = MatchMethodOfCommand(id)) {
        m_method = *method;
        SaveMatchMethod(*method);
        if (CMenu* menu = GetSystemMenu()) CheckMatchMethodEntry(*menu, *method);
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CRecognize::OnCancel() {
    DestroyImageWindow(kMatchWindow);
    DestroyImageWindow(kPictureWindow);
    CDialog::OnCancel();
}

// The close box reaches OnCancel through the base, so both end alike.
void CRecognize::OnClose() { CDialog::OnClose(); }
