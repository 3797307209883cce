#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/Button.h"
#include "platform/Dialog.h"
#include "recognition/RecognizeEngine.h"

// The system-menu entry "Recognize from camera...": a multiple of 16 below the system's own and
// apart from the matchers' entries.
constexpr unsigned IDM_RECOGNIZE_CAMERA = 0x0200;

// The Recognize dialog (template 137): the operator names a photograph and presses Go; the
// outlined picture shows in "Image" and the engine reports the best-matching person. Go and
// Enter never end the dialog; Cancel, Escape and the close box do, closing its image windows.
//
//     CRecognize dialog;
//     dialog.m_strCascadePath = cascadePath;  // absolute
//     dialog.DoModal();  // ends at once, with a message, when face.db holds no persons' tables
//
// Database failures are shown as message boxes here, where the command started. The system
// menu offers the matchers; the one chosen is kept for the next run (MatchMethodSetting). Its
// "Recognize from camera..." opens the capture window, whose Recognize matches the frame shown
// as Go matches a photograph.
class CRecognize : public CDialog, public CRecognizeEngine {
public:
    explicit CRecognize(CWnd* parent = nullptr);

    // The file-open dialog over this one: the chosen file's full path, empty when cancelled.
    std::string BrowseForImage();

    // Set to the full cascade path before the run; OnInitDialog turns it into the working folder.
    std::string m_strCascadePath;
    CButton m_btnGo;
    CButton m_btnOpen;
    std::string m_strImagePath;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnClose() override;
    // The system menu's matcher entries choose the matcher, which is kept for later runs.
    void OnSysCommand(unsigned id, long lParam) override;

private:
    // OpenProblem, told to the operator; false when there is nothing to match against.
    bool OpenDatabase();
    // FindBestMatch, and the best person shown (ShowMatch) or "Sorry No Face was found"; a
    // cancelled run tells nothing. "Image Match" is closed unless it shows the person named.
    MatchResult MatchFace(const cv::Mat& testFace);
    // Shows the person's photograph in "Image Match" and the report in a message box.
    void ShowMatch(const MatchResult& result);
    // MatchFace on g_testFace, and the persons left out told; database failures shown.
    void MatchTestFace();
    void OnOpen();
    void OnGo();
    // Go's work on a photograph read: its faces outlined in "Image", the first one matched. The
    // name is the photograph's in the message when no face is found.
    void RecognizePhoto(const cv::Mat& photo, const std::string& name);
    // The capture window, whose action is RecognizePhoto on the frame shown.
    void OnRecognizeFromCamera();
    // A left click inside another outlined face of "Image" matches that face instead, and marks
    // it in the picture.
    static void OnPictureMouse(int event, int x, int y, int flags, void* dialog);
    void MatchFaceAt(cv::Point point);
    void OnChangeImagePath();
    void EnableGo();

    // The faces of the last Go's picture and the picture before outlining, for the clicks.
    std::vector<cv::Rect> m_faceBoxes;
    cv::Mat m_searchedPicture;
    std::size_t m_matchedFace = 0;
};

// The photograph of the last Go, scaled and outlined, and its normalised face; made anew by every
// Go, shared by all Recognize dialogs.
extern cv::Mat g_testPicture;
extern cv::Mat g_testFace;
