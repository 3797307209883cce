#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Button.h"
#include "platform/Dialog.h"

// A button that counts the draw requests the platform forwards to it.
class CountingButton : public CButton {
public:
    void DrawItem(const DrawItemRequest&) override { ++draws; }
    int draws = 0;
};

// The test template 9001 as a dialog: two text boxes bound to members, the owner-drawn button
// bound to a CButton, command handlers for Apply (1020) and Skip (1021), a change handler for
// the name box (1010), and a log of every handler and override that ran.
class TestDialog : public CDialog {
public:
    // bindOkToGo: IDOK runs OnGo instead of the default OK handling.
    explicit TestDialog(CWnd* parent = nullptr, bool bindOkToGo = false);

    std::string m_strName;
    std::string m_strSecond;
    CountingButton m_btnDraw;

    std::vector<std::string> log;
    int nameChanges = 0;
    // Run at the end of OnInitDialog and of OnChangeName, when set.
    std::function<void(TestDialog&)> onInit;
    std::function<void(TestDialog&)> onChangeName;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnSysCommand(unsigned id, long lParam) override;

private:
    void OnApply() { log.push_back("OnApply"); }
    void OnSkip() { log.push_back("OnSkip"); }
    void OnGo() { log.push_back("OnGo"); }
    void OnChangeName();
};

// Returned by RunModal when the script left the dialog running and the harness ended it.
constexpr int kLeftRunning = -100;

// Runs the dialog modally and calls script with its window once it is shown and active. A
// dialog the script leaves running is ended with kLeftRunning, so a failing test cannot hang.
int RunModal(CDialog& dialog, const std::function<void(QWidget* window)>& script);
