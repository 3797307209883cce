/*
 * Registers the application object in one static pointer and runs it inside Qt. The constructor
 * sets the pointer, which the lookups for the application and its main window read. RunApplication
 * swaps in the Qt handlers, calls InitInstance, and restores the earlier handlers once the event
 * loop ends.
 */
#include "platform/WinApp.h"

#include <QApplication>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/OpenCvImageWindows.h"
#include "platform/Progress.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgressDialog.h"
#include "platform/WaitNotice.h"

namespace {

CWinApp*& CurrentApp() {
    static CWinApp* app = nullptr;
    return app;
}

}  // namespace

CWinApp::CWinApp() { CurrentApp() = this; }

CWinApp::~CWinApp() {
    // If another object has registered itself since, its pointer stays in place.
    if (CurrentApp() == this) CurrentApp() = nullptr;
}

CWinApp* AfxGetApp() { return CurrentApp(); }

CWnd* AfxGetMainWnd() { return CurrentApp() ? CurrentApp()->m_pMainWnd : nullptr; }

int RunApplication(CWinApp& app, int argc, char** argv) {
    QApplication qtApp(argc, argv);
    MessageBoxHandler previousMessageBox = SetMessageBoxHandler(ShowQtMessageBox);
    QuestionHandler previousQuestion = SetQuestionHandler(AskQtYesNo);
    FileOpenHandler previousFileOpen = SetFileOpenHandler(BrowseWithQtFileDialog);
    ProgressHandler previousProgress = SetProgressHandler(ShowQtProgress);
    WaitNoticeHandler previousWaitNotice = SetWaitNoticeHandler(ShowQtProgress);
    // OpenCV's windows join this application only if it exists before their first call.
    ImageWindowHandler* previousWindows = InstallOpenCvImageWindows();

    // The event loop starts only when InitInstance returns true; otherwise the exit code is 0.
    const int exitCode = app.InitInstance() ? QApplication::exec() : 0;

    // The handlers go back while qtApp still exists, since it is destroyed only when this function
    // returns.
    SetImageWindowHandler(previousWindows);
    SetWaitNoticeHandler(std::move(previousWaitNotice));
    SetProgressHandler(std::move(previousProgress));
    SetFileOpenHandler(std::move(previousFileOpen));
    SetQuestionHandler(std::move(previousQuestion));
    SetMessageBoxHandler(std::move(previousMessageBox));
    return exitCode;
}
