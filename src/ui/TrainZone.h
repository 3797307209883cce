#pragma once

#include <memory>
#include <string>
#include <vector>

#include "face/FaceTrain.h"
#include "platform/Dialog.h"
#include "ui/ImageButton.h"

// The system-menu entry "Take photos from camera...": a multiple of 16 below the system's own.
constexpr unsigned IDM_TAKE_PHOTOS = 0x0200;

// The Training Zone dialog (template 129): six picture paths, Load, the optional looks at the
// pictures and the prepared faces, Train, the eigenfaces, four details and Save. The order of the
// workflow is kept only by enabling the buttons; every step is an operation of the trainer, and
// the dialog shows the operator what each one returns. The system menu's "Take photos from
// camera..." fills the empty picture paths with frames taken in the capture window.
//
//     CTrainZone dialog;
//     dialog.SetCascadePath(cascadePath);  // absolute
//     dialog.DoModal();  // however it ends, every trainer window is closed
class CTrainZone : public CDialog {
public:
    explicit CTrainZone(CWnd* parent = nullptr);
    ~CTrainZone() override;

    void SetCascadePath(std::string cascadePath);
    // The file-open dialog over this one: the full paths of the files chosen, none when
    // cancelled.
    std::vector<std::string> BrowseForPictures();
    // Load is enabled exactly while none of the six paths is empty; then every box is shown.
    void UpdateLoadButton();

    std::string m_strCascadePath;
    std::unique_ptr<CFaceTrain> m_pTrainer;  // made by the last Load
    CImageButton m_btnEigens;
    CImageButton m_btnTrain;
    CImageButton m_btnLoad;
    CImageButton m_btnImageView;
    CImageButton m_btnCalibration;
    CImageButton m_btnSave;
    CImageButton m_btnBrowse6;
    CImageButton m_btnBrowse5;
    CImageButton m_btnBrowse4;
    CImageButton m_btnBrowse3;
    CImageButton m_btnBrowse2;
    CImageButton m_btnBrowse1;
    std::string m_strPicture1;
    std::string m_strPicture2;
    std::string m_strPicture3;
    std::string m_strPicture4;
    std::string m_strPicture5;
    std::string m_strPicture6;
    std::string m_strName;
    std::string m_strAddress;
    std::string m_strOccupation;
    std::string m_strExtraInfo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnSysCommand(unsigned id, long lParam) override;

private:
    void OnBrowsePicture1() { BrowsePicture(1); }
    void OnBrowsePicture2() { BrowsePicture(2); }
    void OnBrowsePicture3() { BrowsePicture(3); }
    void OnBrowsePicture4() { BrowsePicture(4); }
    void OnBrowsePicture5() { BrowsePicture(5); }
    void OnBrowsePicture6() { BrowsePicture(6); }
    void OnChangePicture1() { ChangePicture(); }
    void OnChangePicture2() { ChangePicture(); }
    void OnChangePicture3() { ChangePicture(); }
    void OnChangePicture4() { ChangePicture(); }
    void OnChangePicture5() { ChangePicture(); }
    void OnChangePicture6() { ChangePicture(); }
    // Browses for picture 1 to 6.
    void BrowsePicture(int picture);
    void ChangePicture();

    // The capture window: each Take saves the frame under the working folder's captures/ and
    // fills the first empty picture path; the window closes once none is left.
    void OnTakePhotos();
    void OnLoad();
    void OnImageView();
    void OnCalibration();
    void OnTrain();
    void OnEigens();
    void OnSave();
    // Whether to save: Yes, unless the trained faces already match an enrolled person
    // (AlreadyEnrolledAs) and the operator, asked with that person named, answers No.
    bool SaveWanted();
    void CloseTrainerWindows();
};
