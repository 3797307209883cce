/*
 * Turns six picture paths and four typed details into a stored person. The paths gather in the
 * m_strPicture members, from typing, browsing or the camera. Load hands them to a new CFaceTrain,
 * and that one object then serves the viewing, training and saving handlers until the next Load
 * replaces it. Most handlers use the trainer without testing it, so the enabled state of the
 * buttons is what guards the order Load, Train, Save. Text moves between the boxes and the members
 * only through UpdateData, and a finished save empties the members for the next person.
 */
#include "ui/TrainZone.h"

#include <filesystem>

#include "db/DbException.h"
#include "face/CaptureFaces.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "recognition/AlreadyEnrolled.h"
#include "ui/CaptureWindow.h"
#include "ui/DatabaseError.h"

namespace {

// Every picture button's transparent colour.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// The caption colour of Load, Train, Calibration and Image View: dark red.
constexpr COLORREF kWorkflowCaption = 200;

constexpr unsigned kBrowseBitmap = 147;
constexpr unsigned kSaveBitmap = 149;
constexpr unsigned kBlueTriangle = 167;
constexpr unsigned kGreenTriangle = 168;
constexpr unsigned kGreenBall = 169;
constexpr unsigned kBlueBall = 170;

}  // namespace

// The control numbers do not run in one series: Browse 1 to 3 are 1000 to 1002 but Browse 4 to 6
// are 1013 to 1015, with the path boxes 1007 to 1012 between them. DoDataExchange repeats the same
// numbers, so a renumbered control has to change in both places.
CTrainZone::CTrainZone(CWnd* parent) : CDialog(129, parent) {
    BindCommand(1000, &CTrainZone::OnBrowsePicture1);
    BindCommand(1001, &CTrainZone::OnBrowsePicture2);
    BindCommand(1002, &CTrainZone::OnBrowsePicture3);
    BindCommand(1013, &CTrainZone::OnBrowsePicture4);
    BindCommand(1014, &CTrainZone::OnBrowsePicture5);
    BindCommand(1015, &CTrainZone::OnBrowsePicture6);
    BindEditChange(1007, &CTrainZone::OnChangePicture1);
    BindEditChange(1008, &CTrainZone::OnChangePicture2);
    BindEditChange(1009, &CTrainZone::OnChangePicture3);
    BindEditChange(1010, &CTrainZone::OnChangePicture4);
    BindEditChange(1011, &CTrainZone::OnChangePicture5);
    BindEditChange(1012, &CTrainZone::OnChangePicture6);
    BindCommand(1016, &CTrainZone::OnLoad);
    BindCommand(1017, &CTrainZone::OnTrain);
    BindCommand(1018, &CTrainZone::OnCalibration);
    BindCommand(1019, &CTrainZone::OnImageView);
    BindCommand(1027, &CTrainZone::OnSave);
    BindCommand(1028, &CTrainZone::OnEigens);
}

CTrainZone::~CTrainZone() = default;

// Must be called before the dialog runs: Load builds the trainer from this path, and taking photos
// derives the captures folder from it.
void CTrainZone::SetCascadePath(std::string cascadePath) {
    m_strCascadePath = std::move(cascadePath);
}

// One table serves both directions: UpdateData(true) copies the boxes into the strings,
// UpdateData(false) copies the strings over the boxes, all ten at once.
void CTrainZone::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1028, m_btnEigens);
    DDX_Control(pDX, 1017, m_btnTrain);
    DDX_Control(pDX, 1016, m_btnLoad);
    DDX_Control(pDX, 1019, m_btnImageView);
    DDX_Control(pDX, 1018, m_btnCalibration);
    DDX_Control(pDX, 1027, m_btnSave);
    DDX_Control(pDX, 1015, m_btnBrowse6);
    DDX_Control(pDX, 1014, m_btnBrowse5);
    DDX_Control(pDX, 1013, m_btnBrowse4);
    DDX_Control(pDX, 1002, m_btnBrowse3);
    DDX_Control(pDX, 1001, m_btnBrowse2);
    DDX_Control(pDX, 1000, m_btnBrowse1);
    DDX_Text(pDX, 1007, m_strPicture1);
    DDX_Text(pDX, 1008, m_strPicture2);
    DDX_Text(pDX, 1009, m_strPicture3);
    DDX_Text(pDX, 1010, m_strPicture4);
    DDX_Text(pDX, 1011, m_strPicture5);
    DDX_Text(pDX, 1012, m_strPicture6);
    DDX_Text(pDX, 1020, m_strName);
    DDX_Text(pDX, 1024, m_strAddress);
    DDX_Text(pDX, 1025, m_strOccupation);
    DDX_Text(pDX, 1026, m_strExtraInfo);
}

// The base call comes first because its data exchange attaches the button members to their
// controls; before that they have no window to style.
bool CTrainZone::OnInitDialog() {
    CDialog::OnInitDialog();
    for (CImageButton* browse : {&m_btnBrowse1, &m_btnBrowse2, &m_btnBrowse3, &m_btnBrowse4,
                                 &m_btnBrowse5, &m_btnBrowse6}) {
        browse->SetImageLayout(IBS_VCENTER | IBS_HCENTER);
        browse->SetButtonBitmap(kBrowseBitmap, kMagenta);
    }
    m_btnSave.SetImageLayout(IBS_CAPTION | IBS_HCENTER);
    m_btnSave.SetButtonBitmap(kSaveBitmap, kMagenta);
    m_btnEigens.SetImageLayout(IBS_CAPTION | IBS_HCENTER);
    m_btnEigens.SetButtonBitmap(kBlueTriangle, kMagenta);

    const std::uint32_t captionLeft =
        IBS_CAPTION | IBS_IMAGE_RIGHT | IBS_VCENTER | IBS_FOCUS_LAYOUT;
    const std::pair<CImageButton*, unsigned> workflow[] = {{&m_btnImageView, kBlueTriangle},
                                                           {&m_btnCalibration, kGreenTriangle},
                                                           {&m_btnLoad, kGreenBall},
                                                           {&m_btnTrain, kBlueBall}};
    for (const auto& [button, bitmap] : workflow) {
        button->SetCaptionColor(kWorkflowCaption);
        button->SetImageLayout(captionLeft);
        button->SetButtonBitmap(bitmap, kMagenta);
    }
    // Without a system menu the dialog still works, only the camera entry is absent.
    if (CMenu* menu = GetSystemMenu()) {
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, IDM_TAKE_PHOTOS, "Take photos from camera...");
    }
    return true;
}

// The system uses the low four bits of a command id itself, so they are masked off before
// comparing: 0x0203 still counts as 0x0200. Other commands, such as moving and closing, go on to
// the base class.
void CTrainZone::OnSysCommand(unsigned id, long lParam) {
    if ((id & 0xFFF0) == IDM_TAKE_PHOTOS) {
        OnTakePhotos();
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CTrainZone::OnTakePhotos() {
    // Reads the boxes first, so that details typed so far survive the UpdateData(false) that
    // follows each photo.
    UpdateData(true);
    std::string* const paths[] = {&m_strPicture1, &m_strPicture2, &m_strPicture3,
                                  &m_strPicture4, &m_strPicture5, &m_strPicture6};
    // Searches anew at each call, so gaps are filled in order: with pictures 1, 2 and 4 chosen,
    // three Takes fill 3, 5 and 6. The null result means that all six are set.
    const auto firstEmpty = [&]() -> std::string* {
        for (std::string* path : paths)
            if (path->empty()) return path;
        return nullptr;
    };
    if (!firstEmpty()) {
        AfxMessageBox("The six pictures are chosen: empty a Picture field to take a photo for it.");
        return;
    }
    const std::filesystem::path captures =
        std::filesystem::path(DeriveFileLocations(m_strCascadePath).folder) / "captures";
    // Each Take saves the frame as the command-line capture does and fills the next empty
    // path; none left closes the window.
    const auto take = [&](const CaptureSource& source, const CaptureView& view) {
        std::string problem;
        // An empty path means that the frame was not written; the reason is shown and true keeps
        // the window open for another try.
        const std::string path = WriteCapture(view.frame, captures, CaptureStem(source), problem);
        if (path.empty()) {
            AfxMessageBox(problem);
            return true;
        }
        *firstEmpty() = path;
        UpdateData(false);
        UpdateLoadButton();
        return firstEmpty() != nullptr;
    };
    // The action refers to this function's local variables, so it may be called only until this
    // function returns.
    CaptureWindow::Run("Take photos from camera", m_strCascadePath,
                       {.caption = "&Take", .oneFace = true, .run = take}, GetSafeHwnd());
}

std::vector<std::string> CTrainZone::BrowseForPictures() {
    return BrowseForOpenFiles(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

void CTrainZone::BrowsePicture(int picture) {
    // Cancelling keeps the paths as they were; several files fill this picture and the next
    // ones, as far as there are pictures.
    const std::vector<std::string> chosen = BrowseForPictures();
    std::string* paths[] = {&m_strPicture1, &m_strPicture2, &m_strPicture3,
                            &m_strPicture4, &m_strPicture5, &m_strPicture6};
    // Picture counts from 1, the array from 0. Three files chosen for picture 5 fill pictures 5
    // and 6; the third would get index 6 and is dropped.
    for (std::size_t i = 0; i < chosen.size() && picture - 1 + i < std::size(paths); ++i)
        *paths[picture - 1 + i] = chosen[i];
    UpdateData(false);
    UpdateLoadButton();
}

// The strings lag behind the boxes until they are read, so the exchange must precede the test for
// empty paths.
void CTrainZone::ChangePicture() {
    UpdateData(true);
    UpdateLoadButton();
}

// Judges the strings, not the boxes, and only whether they are empty; a path that cannot be used
// is reported later by LoadFaces.
void CTrainZone::UpdateLoadButton() {
    const bool allChosen = !m_strPicture1.empty() && !m_strPicture2.empty() &&
                           !m_strPicture3.empty() && !m_strPicture4.empty() &&
                           !m_strPicture5.empty() && !m_strPicture6.empty();
    m_btnLoad.EnableWindow(allChosen);
    UpdateData(false);
}

void CTrainZone::OnLoad() {
    // The previous trainer is destroyed here, even if the new pictures then fail to load. A failed
    // Load therefore leaves a trainer without usable faces, and the disabled buttons below keep
    // the operator from it.
    m_pTrainer = std::make_unique<CFaceTrain>(m_strCascadePath);
    const std::string problem = m_pTrainer->LoadFaces(
        {m_strPicture1, m_strPicture2, m_strPicture3, m_strPicture4, m_strPicture5, m_strPicture6});
    if (!problem.empty()) AfxMessageBox(problem);
    // Only a loaded trainer has faces to look at or to train on.
    const bool loaded = problem.empty();
    m_btnTrain.EnableWindow(loaded);
    m_btnCalibration.EnableWindow(loaded);
    m_btnImageView.EnableWindow(loaded);
    // The new trainer is untrained, whatever the one it replaced was.
    m_btnSave.EnableWindow(false);
    m_btnEigens.EnableWindow(false);
    if (loaded) m_pTrainer->ShowPictures();
}

// Relies on its button being enabled only after a successful Load, since m_pTrainer is null before
// the first one.
void CTrainZone::OnImageView() { m_pTrainer->ShowPictures(); }

void CTrainZone::OnCalibration() { m_pTrainer->ShowPreparedFaces(); }

void CTrainZone::OnEigens() { m_pTrainer->ShowEigenFaces(); }

// Works on the faces that Load left in the trainer, so paths edited since then have no effect.
// Load is disabled afterwards, until a browsed, typed or photographed path passes through
// UpdateLoadButton again.
void CTrainZone::OnTrain() {
    m_pTrainer->Train(m_pTrainer->m_faces);
    AfxMessageBox("Training Done.");
    m_btnTrain.EnableWindow(false);
    m_btnLoad.EnableWindow(false);
    m_btnCalibration.EnableWindow(false);
    m_btnImageView.EnableWindow(false);
    m_btnSave.EnableWindow(true);
    m_btnEigens.EnableWindow(true);
}

void CTrainZone::OnSave() {
    UpdateData(true);
    // The completed texts go into the members only. If the save is declined or fails, the boxes
    // still show what the operator typed.
    const PersonDetails texts =
        WithDefaultTexts({m_strName, m_strAddress, m_strOccupation, m_strExtraInfo});
    m_strName = texts.name;
    m_strAddress = texts.address;
    m_strOccupation = texts.occupation;
    m_strExtraInfo = texts.otherinfo;

    SaveOutcome saved;
    // SaveWanted is inside the try because it reads the database too. A throw skips the assignment
    // to saved, so its id must start as 0 for the problem to be shown.
    try {
        // No stores nothing: the paths and details stay, as after any save that did not happen.
        if (!SaveWanted()) return;
        saved = m_pTrainer->SaveTraining(m_strName, m_strAddress, m_strOccupation, m_strExtraInfo);
    } catch (const DbException& error) {
        saved.problem = DatabaseErrorText(m_pTrainer->m_dbPath, error);
    }
    // Every transaction has ended by now, so the message box holds no lock on face.db.
    AfxMessageBox(saved.id != 0 ? "Training Data has been Saved." : saved.problem);
    // Nothing was stored: the paths and details stay for another try.
    if (saved.id == 0) return;

    for (std::string* text :
         {&m_strPicture1, &m_strPicture2, &m_strPicture3, &m_strPicture4, &m_strPicture5,
          &m_strPicture6, &m_strName, &m_strAddress, &m_strOccupation, &m_strExtraInfo})
        text->clear();
    // The trainer stays in memory after a save; disabling Save prevents the same training from
    // being stored twice.
    m_btnSave.EnableWindow(false);
    m_btnEigens.EnableWindow(false);
    UpdateData(false);
}

// Reads the colour faces from a shared global, not from the trainer, so it has to run before
// anything else refills them.
bool CTrainZone::SaveWanted() {
    const FileLocations locations = DeriveFileLocations(m_pTrainer->m_cascadePath);
    const int id = AlreadyEnrolledAs(locations, g_colourFaces);
    if (id == 0) return true;
    // The store works on this connection, so it is declared after it and destroyed before it.
    DbConnection db;
    PersonStore store(db, locations.imagesPath);
    std::string name;
    // The name only makes the question clearer. If the store does not open or the person is not
    // found, it stays empty and the number alone identifies the match.
    if (store.Open(locations.dbPath, PersonStore::IfMissing::Leave).empty())
        name = store.FindPerson(id).value_or(PersonRow{}).details.name;
    return AskYesNo("These faces already match " + name + " (person " + std::to_string(id) +
                    "), who is enrolled. Save this person all the same?");
}

void CTrainZone::CloseTrainerWindows() {
    // No trainer exists when the dialog ends before any Load.
    if (m_pTrainer) m_pTrainer->CloseWindows();
}

void CTrainZone::OnOK() {
    CloseTrainerWindows();
    CDialog::OnOK();
}

void CTrainZone::OnCancel() {
    CloseTrainerWindows();
    CDialog::OnCancel();
}

// The close box ends the dialog as cancel does; the windows are closed there, once.
void CTrainZone::OnClose() { OnCancel(); }
