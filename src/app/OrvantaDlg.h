#pragma once

#include <string>

#include <QIcon>

#include "platform/Dialog.h"
#include "ui/ImageButton.h"

// System-menu commands of the main dialog. Values below 0xF000 are the program's own; the
// platform masks the low four bits, so each is a multiple of 16.
constexpr unsigned IDM_ABOUTBOX = 0x0010;
constexpr unsigned IDM_PERSONS = 0x0020;

// The main dialog (template 102): Train, Recognize and Exit, and About (F1), Persons (Ctrl+P)
// and the matchers in the system menu. While it initialises it checks the cascade file in the
// current folder and keeps its absolute path, from which both child dialogs and the Persons window
// find face.db and images/.
class COrvantaDlg : public CDialog {
public:
    explicit COrvantaDlg(CWnd* parent = nullptr);

    // The icon shown while the minimised window is dragged.
    QIcon OnQueryDragIcon() const { return m_hIcon; }

    CImageButton m_btnRecognize;
    CImageButton m_btnTrain;
    CImageButton m_btnExit;
    QIcon m_hIcon;
    std::string m_strCascadePath;  // absolute; each child dialog gets a copy
    // A photograph named on the command line: the Recognize dialog opens with it once the
    // dialog runs. Empty for none.
    std::string m_strStartPhoto;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnSysCommand(unsigned id, long lParam) override;
    // Minimised: the icon centred in the client area; otherwise the dialog's own painting.
    void OnPaint(CDC& dc) override;

private:
    void CheckCascade();
    void OnTrain();
    void OnRecognize();
    void OnExit();
    // The Persons window over the working folder of the cascade.
    void OnPersons();
};
