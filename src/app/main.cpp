// orvanta [PHOTO]: the desktop program, with the Recognize dialog open on PHOTO when one is
// named. Needs a display; orvanta-cli does the same work without one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QtGlobal>
#include <opencv2/core/utils/logger.hpp>

#include "app/Orvanta.h"

COrvantaApp theApp;

namespace {

QtMessageHandler g_qtMessages = nullptr;

// When a modal window is hidden, Qt asks X where the pointer is over the window manager's frame,
// which the window manager destroys at that moment; X's BadWindow answer to that one question
// changes nothing, so it does not reach the terminal. Every other message does.
void DropHiddenFrameErrors(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.contains(QLatin1String("XCB error: 3 (BadWindow)")) &&
        message.contains(QLatin1String("(TranslateCoords)")))
        return;
    g_qtMessages(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    // The program tells the operator itself what went wrong with a file; OpenCV's own log lines
    // on the terminal would only repeat it.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    g_qtMessages = qInstallMessageHandler(DropHiddenFrameErrors);
    // Qt would abort with its own text; a platform chosen explicitly (offscreen) is left to Qt.
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "orvanta: no display (DISPLAY and WAYLAND_DISPLAY are unset); the "
                     "command-line tool orvanta-cli works without one.\n");
        return 1;
    }
    // No window of the program draws with OpenGL, and readying GLX on X loads Mesa's renderer
    // (LLVM among it), a third of the time to the first window. An operator's own choice stands.
    if (unset("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    // orvanta PHOTO, as a file manager's "Open with" starts it; of several files, the first.
    // Qt's own options begin with a dash.
    if (argc > 1 && argv[1][0] != '\0' && argv[1][0] != '-')
        theApp.m_strStartPhoto = std::filesystem::absolute(argv[1]).string();
    return RunApplication(theApp, argc, argv);
}
