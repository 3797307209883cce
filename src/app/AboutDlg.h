#pragma once

#include "platform/Dialog.h"

// The about box (template 100): icon, product name and version, OK.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(100, parent) {}
};
