// orvanta [PHOTO]: the desktop program, with the Recognize dialog open on PHOTO when one is
// named. Needs a display; orvanta-cli does the same work without one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/Orvanta.h"

COrvantaApp theApp;

int main(int argc, char** argv) {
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
    // orvanta PHOTO, as a file manager's "Open with" starts it; of several files, the first.
    // Qt's own options begin with a dash.
    if (argc > 1 && argv[1][0] != '\0' && argv[1][0] != '-')
        theApp.m_strStartPhoto = std::filesystem::absolute(argv[1]).string();
    return RunApplication(theApp, argc, argv);
}
