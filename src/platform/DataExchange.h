#pragma once

#include <string>

class CDialog;
class CWnd;

// The direction and the dialog of one UpdateData run, handed to DoDataExchange.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;  // true: controls -> members; false: members -> controls
};

// Moves the text of control id into value or back. A control that already shows the value is
// not rewritten, so the operator's cursor and selection stay where they are.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);

// Binds control to the widget of control id on the first exchange.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
