#include "app/OrvantaDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include <QTimer>

#include "app/AboutDlg.h"
#include "face/FileLocations.h"
#include "platform/DeviceContext.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/SystemMetrics.h"
#include "ui/MatchMethodSetting.h"
#include "ui/PersonsWindow.h"
#include "ui/Recognize.h"
#include "ui/TrainZone.h"

namespace {

constexpr unsigned IDS_ABOUTBOX = 101;
constexpr unsigned IDR_MAINFRAME = 128;

constexpr int kTrainButton = 1000;
constexpr int kRecognizeButton = 1001;
constexpr int kExitButton = 1002;

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr unsigned kExitBitmap = 163;
constexpr unsigned kTrainBitmap = 156;
constexpr unsigned kRecognizeBitmap = 162;

// Whether the file can be opened for writing as it stands: it must exist (it is never created
// or truncated), and nothing is written. A file without any write permission counts as
// read-only even for a user whom the system would let write it anyway, such as root.
bool OpensForWriting(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    const bool writable = ::fstat(fd, &status) == 0 && (status.st_mode & 0222) != 0;
    ::close(fd);
    return writable;
}

}  // namespace

COrvantaDlg::COrvantaDlg(CWnd* parent)
    : CDialog(102, parent), m_hIcon(LoadIconResource(IDR_MAINFRAME)) {
    BindCommand(kTrainButton, &COrvantaDlg::OnTrain);
    BindCommand(kRecognizeButton, &COrvantaDlg::OnRecognize);
    BindCommand(kExitButton, &COrvantaDlg::OnExit);
}

void COrvantaDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kRecognizeButton, m_btnRecognize);
    DDX_Control(pDX, kTrainButton, m_btnTrain);
    DDX_Control(pDX, kExitButton, m_btnExit);
}

bool COrvantaDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* menu = GetSystemMenu()) {
        const std::string about = LoadStringResource(IDS_ABOUTBOX);
        if (!about.empty()) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about + "\tF1");
        }
        // Further entries of the program's own go here, below About.
        menu->AppendMenu(MF_STRING, IDM_PERSONS, "&Persons...\tCtrl+P");
        AppendMatchMethodEntries(*menu, LoadMatchMethod());
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    const std::pair<CImageButton*, unsigned> buttons[] = {{&m_btnExit, kExitBitmap},
                                                          {&m_btnTrain, kTrainBitmap},
                                                          {&m_btnRecognize, kRecognizeBitmap}};
    for (const auto& [button, bitmap] : buttons) {
        button->SetImageLayout(IBS_CAPTION | IBS_HCENTER);
        button->SetButtonBitmap(bitmap, kMagenta);
    }

    CheckCascade();
    if (!m_strStartPhoto.empty()) {
        // Once the dialog runs, so that the Recognize dialog opens over it.
        QTimer::singleShot(0, GetSafeHwnd(), [this] { OnRecognize(); });
    }
    return true;
}

void COrvantaDlg::CheckCascade() {
    // A relative name: the cascade must lie in the current folder.
    if (!OpensForWriting(kCascadeFileName)) AfxMessageBox("Could not open Classifier Cascade");
    // Kept either way: the child dialogs report a missing cascade when they need it.
    m_strCascadePath = std::filesystem::absolute(kCascadeFileName).string();
}

void COrvantaDlg::OnSysCommand(unsigned id, long lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    if ((id & 0xFFF0) == IDM_PERSONS) {
        OnPersons();
        return;
    }
    if (const std::optional<MatchMethod> method = MatchMethodOfCommand(id)) {
        SaveMatchMethod(*method);
        if (CMenu* menu = GetSystemMenu()) CheckMatchMethodEntry(*menu, *method);
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void COrvantaDlg::OnPersons() {
    PersonsWindow window(DeriveFileLocations(m_strCascadePath), GetSafeHwnd());
    RunQtDialog(window);
}

void COrvantaDlg::OnPaint(CDC& dc) {
    if (!IsIconic()) {
        CDialog::OnPaint(dc);
        return;
    }
    const QRect client = GetClientRect();
    dc.FillSolidRect(CRect(0, 0, client.width(), client.height()), GetSysColor(COLOR_BTNFACE));
    const int x = (client.width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

void COrvantaDlg::OnTrain() {
    CTrainZone dialog;
    dialog.SetCascadePath(m_strCascadePath);
    dialog.DoModal();
}

void COrvantaDlg::OnRecognize() {
    CRecognize dialog;
    dialog.m_strCascadePath = m_strCascadePath;
    dialog.m_strImagePath = std::exchange(m_strStartPhoto, {});
    dialog.DoModal();
    // The matcher may have been chosen there.
    if (CMenu* menu = GetSystemMenu()) CheckMatchMethodEntry(*menu, LoadMatchMethod());
}

// As the application's main window, its end ends the program.
void COrvantaDlg::OnExit() { DestroyWindow(); }
