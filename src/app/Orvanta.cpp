#include "app/Orvanta.h"

#include "app/OrvantaDlg.h"

bool COrvantaApp::InitInstance() {
    // ActiveX hosting and 3-D control drawing have no counterpart here, and no dialog needs them.
    COrvantaDlg dialog;
    dialog.m_strStartPhoto = m_strStartPhoto;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
