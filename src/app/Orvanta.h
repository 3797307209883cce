#pragma once

#include <string>

#include "platform/WinApp.h"

// The application: runs the main dialog modally, and the program ends when it closes.
class COrvantaApp : public CWinApp {
public:
    // Always false: the application runs no event loop of its own after the main dialog.
    bool InitInstance() override;

    // The photograph the Recognize dialog opens with once the main dialog runs; empty for none.
    std::string m_strStartPhoto;
};
