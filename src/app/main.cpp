// orvanta: the desktop program. Needs a display; orvanta-cli does the same work without one.
#include <cstdio>
#include <cstdlib>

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
    return RunApplication(theApp, argc, argv);
}
