/*
 * Runs template dialogs modally. DoModal builds the window, routes its signals to the handlers,
 * wraps each control in a CWnd and waits in a nested event loop until EndDialog or DestroyWindow
 * stops it. UpdateData moves values between controls and members through DoDataExchange, which
 * finds the controls with GetDlgItem.
 */
#include "platform/Dialog.h"

#include <vector>

#include <QDialog>
#include <QEventLoop>

#include "platform/DeviceContext.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogWindow.h"
#include "platform/WinApp.h"

namespace {

// The innermost run is last. Entries are popped by position, so runs must end in the reverse order
// of their start, as scoped RunningDialog objects do.
std::vector<QWidget*>& RunningDialogWindows() {
    static std::vector<QWidget*> windows;
    return windows;
}

// Keeps a window on the stack of running dialogs for one modal run, however it ends.
class RunningDialog {
public:
    explicit RunningDialog(QWidget* window) { RunningDialogWindows().push_back(window); }
    ~RunningDialog() { RunningDialogWindows().pop_back(); }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;
};

}  // namespace

QWidget* ActiveDialogWindow() {
    return RunningDialogWindows().empty() ? nullptr : RunningDialogWindows().back();
}

int RunQtDialog(QDialog& dialog) {
    RunningDialog running(&dialog);
    // Window-modal, as the template dialogs run, so that image windows keep their mouse events.
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::NonModal);
    return dialog.exec();
}

CDialog::CDialog(unsigned templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() { delete m_window.data(); }

// Prefers the parent's top-level window, then the main window's, unless this dialog is itself the
// main window. With no owner, DoModal runs the dialog non-modal.
QWidget* CDialog::OwnerWindow() const {
    if (m_parent && m_parent->GetSafeHwnd()) return m_parent->GetSafeHwnd()->window();
    CWnd* mainWnd = AfxGetMainWnd();
    if (mainWnd && mainWnd != this && mainWnd->GetSafeHwnd())
        return mainWnd->GetSafeHwnd()->window();
    return nullptr;
}

int CDialog::DoModal() {
    QWidget* owner = OwnerWindow();
    m_window = new DialogWindow(LoadDialogTemplate(m_templateId), owner);
    QObject::connect(m_window, &DialogWindow::commandRequested,
                     [this](int id) { OnWindowCommand(id); });
    QObject::connect(m_window, &DialogWindow::editChanged,
                     [this](int id) { OnWindowEditChange(id); });
    QObject::connect(m_window, &DialogWindow::sysCommandRequested,
                     [this](unsigned id) { OnSysCommand(id, 0); });
    QObject::connect(m_window, &DialogWindow::painted, [this](QPainter* painter) {
        CDC dc(painter);
        OnPaint(dc);
    });
    Attach(m_window);
    // The wrappers must exist before OnInitDialog, whose UpdateData looks controls up through
    // GetDlgItem.
    for (const auto& [id, widget] : m_window->Controls()) {
        m_items[id] = std::make_unique<CWnd>();
        m_items[id]->Attach(widget);
    }
    m_ended = false;
    // Stays the result when DestroyWindow ends the run without EndDialog.
    m_result = -1;

    {
        RunningDialog running(m_window);
        const bool focusFirstTabStop = OnInitDialog();
        // OnInitDialog may already have ended the dialog; the window is then not shown and the
        // loop not entered, since an exit requested before the loop existed would be lost.
        if (!m_ended) {
            // Window-modal over the owner only; an application-modal run would also block the
            // image windows' mouse events.
            m_window->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
            m_window->show();
            if (focusFirstTabStop) m_window->FocusFirstTabStop();
            QEventLoop loop;
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        }
    }

    // The wrappers go before the window that holds their widgets, so GetDlgItem finds nothing
    // after the run.
    m_items.clear();
    delete m_window.data();
    return m_result;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    DestroyWindow();
}

// Only hides the window and stops the loop; DoModal deletes it afterwards, so a handler may call
// this while the window is still delivering its signal.
void CDialog::DestroyWindow() {
    m_ended = true;
    if (m_window) m_window->hide();
    if (m_loop) m_loop->exit();
}

void CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
}

CWnd* CDialog::GetDlgItem(int id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second.get();
}

CMenu* CDialog::GetSystemMenu() { return m_window ? m_window->SystemMenu() : nullptr; }

void CDialog::SetIcon(const QIcon& icon, bool) {
    // Qt keeps one icon per window in several sizes; big and small are the same icon here.
    if (m_window) m_window->setWindowIcon(icon);
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// The members are filled first, while the controls still exist; after DoModal returns they can no
// longer be read.
void CDialog::OnOK() {
    UpdateData(true);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { OnCancel(); }

void CDialog::OnSysCommand(unsigned id, long) {
    // Windows keeps the low four bits of a system command for itself, so they are masked off:
    // 0xF063 still matches SC_CLOSE, 0xF060.
    if ((id & 0xFFF0) == SC_CLOSE) OnClose();
}

void CDialog::OnPaint(CDC&) {}

void CDialog::OnWindowCommand(int id) {
    // A handler registered for IDOK or IDCANCEL replaces the default, so OnOK or OnCancel then
    // runs only if that handler calls it.
    if (const auto found = m_commands.find(id); found != m_commands.end()) {
        found->second();
    } else if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

void CDialog::OnWindowEditChange(int id) {
    if (const auto found = m_editChanges.find(id); found != m_editChanges.end()) found->second();
}
