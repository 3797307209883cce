#pragma once

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

#include <QIcon>
#include <QPointer>

#include "platform/DataExchange.h"
#include "platform/Menu.h"
#include "platform/Wnd.h"

class CDC;
class DialogWindow;
class QDialog;
class QEventLoop;

// Results of a modal run, and the command ids of the accept and cancel buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A dialog built from a dialog template. A derived dialog binds its controls and texts in
// DoDataExchange and its handlers in its constructor:
//
//   CRecognize::CRecognize(CWnd* parent) : CDialog(137, parent) {
//       BindCommand(1000, &CRecognize::OnOpen);
//       BindCommand(IDOK, &CRecognize::OnGo);
//       BindEditChange(1020, &CRecognize::OnChangeImagePath);
//   }
//
// A modal run disables only the dialog's owner: the explicit parent, else the application's
// main window. The main window itself has no owner and blocks nothing. Image windows and
// other dialogs' owners keep receiving input.
class CDialog : public CWnd {
public:
    explicit CDialog(unsigned templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window, runs OnInitDialog, shows the dialog and returns once EndDialog or
    // DestroyWindow was called: the EndDialog result, or -1 when the window was destroyed
    // without one. The window is gone afterwards.
    int DoModal();
    // Ends the modal run with this result; the window hides at once.
    void EndDialog(int result);
    // Ends the modal run without a result. Valid inside OnInitDialog: the dialog is then never
    // shown.
    void DestroyWindow();

    // true: every bound control into its member; false: every member into its control.
    void UpdateData(bool saveAndValidate = true);
    // A control of the running dialog, or null.
    CWnd* GetDlgItem(int id) const;
    // Null unless the dialog is running and its template has a system menu.
    CMenu* GetSystemMenu();
    void SetIcon(const QIcon& icon, bool big);
    unsigned TemplateId() const { return m_templateId; }

protected:
    // The base runs the first UpdateData(false). Return true to focus the first tab stop.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // Enter, IDOK: UpdateData(true), then EndDialog(IDOK).
    virtual void OnOK();
    // Escape, IDCANCEL: EndDialog(IDCANCEL).
    virtual void OnCancel();
    // The close box and the system menu's close: OnCancel.
    virtual void OnClose();
    // System-menu commands; SC_CLOSE reaches OnClose.
    virtual void OnSysCommand(unsigned id, long lParam);
    // Paints over the window once the platform has painted the dialog's face; the default
    // adds nothing.
    virtual void OnPaint(CDC& dc);

    // Runs handler for clicks on control id (IDOK and IDCANCEL replace OnOK and OnCancel).
    template <class Dialog>
    void BindCommand(int id, void (Dialog::*handler)()) {
        static_assert(std::is_base_of_v<CDialog, Dialog>);
        m_commands[id] = [this, handler] { (static_cast<Dialog*>(this)->*handler)(); };
    }
    // Runs handler when the operator changes the text of edit box id.
    template <class Dialog>
    void BindEditChange(int id, void (Dialog::*handler)()) {
        static_assert(std::is_base_of_v<CDialog, Dialog>);
        m_editChanges[id] = [this, handler] { (static_cast<Dialog*>(this)->*handler)(); };
    }

private:
    QWidget* OwnerWindow() const;
    void OnWindowCommand(int id);
    void OnWindowEditChange(int id);

    unsigned m_templateId;
    CWnd* m_parent;
    std::map<int, std::function<void()>> m_commands;
    std::map<int, std::function<void()>> m_editChanges;
    QPointer<DialogWindow> m_window;
    std::map<int, std::unique_ptr<CWnd>> m_items;
    QEventLoop* m_loop = nullptr;
    bool m_ended = false;
    int m_result = -1;
};

// The window of the innermost dialog that is running (initialising included), or null. Message
// boxes and file choosers open over it.
QWidget* ActiveDialogWindow();

// Runs a dialog built with Qt itself (not from a template) window-modal over its parent, as the
// innermost running dialog while it runs, so that message boxes open over it; its result.
int RunQtDialog(QDialog& dialog);
