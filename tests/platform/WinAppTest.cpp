/*
 * Runs a small application through RunApplication and checks what is set up during InitInstance
 * and what is restored afterwards. The application stores its findings in public members, which
 * the test reads once the run has ended.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "common/MessageRecorder.h"
#include "platform/FileDialog.h"
#include "platform/Progress.h"
#include "platform/WinApp.h"

namespace {

// Checks from inside InitInstance what the runner has set up, then ends as the program does.
class CheckingApp : public CWinApp {
public:
    bool InitInstance() override {
        hadQApplication = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        isCurrentApp = AfxGetApp() == this;
        // Setting a handler returns the one before it, so the current handler is taken out, tested
        // and put back.
        ProgressHandler progress = SetProgressHandler(nullptr);
        hadProgressHandler = static_cast<bool>(progress);
        SetProgressHandler(std::move(progress));
        // Must be queued before AfxMessageBox, which blocks until this code clicks Ok from within
        // the box's event loop.
        QTimer::singleShot(0, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    boxText = box->text().toStdString();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        AfxMessageBox("Could not open Classifier Cascade");
        return false;
    }

    bool hadQApplication = false;
    bool isCurrentApp = false;
    bool hadProgressHandler = false;
    std::string boxText;
};

TEST(RunApplication, RunsInitInstanceWithQtHandlersAndRestoresThePreviousOnes) {
    // Installed before the run, so it stands for the previous handler. It must stay empty while
    // the Qt box shows the text and receive messages again afterwards.
    MessageRecorder recorder;
    CheckingApp app;
    char name[] = "orvanta";
    // Ends with a null pointer that the count of 1 leaves out, as the arguments of main do.
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunApplication(app, 1, argv), 0);
    EXPECT_TRUE(app.hadQApplication);
    EXPECT_TRUE(app.isCurrentApp);
    EXPECT_TRUE(app.hadProgressHandler);
    EXPECT_EQ(app.boxText, "Could not open Classifier Cascade");
    EXPECT_TRUE(recorder.Messages().empty());

    AfxMessageBox("after");
    EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"after"});
    EXPECT_EQ(BrowseForOpenFile(OFN_HIDEREADONLY), "") << "no chooser left behind";
    EXPECT_FALSE(SetProgressHandler(nullptr)) << "no progress dialog left behind";
}

}  // namespace
