#pragma once

#include "platform/Wnd.h"

// The application object. Exactly one exists while the program runs; RunApplication starts it.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Runs once the platform is up. Returning false ends the program; true runs the
    // application's event loop until it quits.
    virtual bool InitInstance() { return true; }

    // The window that dialogs without a parent are owned by.
    CWnd* m_pMainWnd = nullptr;
};

// The application object, or null before it is constructed.
CWinApp* AfxGetApp();
// The application's main window, or null.
CWnd* AfxGetMainWnd();

// Creates the QApplication (before any image window: OpenCV's Qt windows reuse an existing
// QApplication only), installs the Qt handlers for message boxes, file choosers and progress, and
// runs InitInstance. Returns the process exit code.
int RunApplication(CWinApp& app, int argc, char** argv);
