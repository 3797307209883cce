/*
 * Each exchange looks its control up by id in the dialog and throws when there is none, so a wrong
 * id ends the run at once.
 */
#include "platform/DataExchange.h"

#include <stdexcept>

#include "platform/Dialog.h"

namespace {

CWnd& RequireItem(CDataExchange* pDX, int id, const char* exchange) {
    CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!item)
        throw std::runtime_error(std::string(exchange) + ": dialog template " +
                                 std::to_string(pDX->m_pDlgWnd->TemplateId()) + " has no control " +
                                 std::to_string(id));
    return *item;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
    CWnd& item = RequireItem(pDX, id, "DDX_Text");
    if (pDX->m_bSaveAndValidate) {
        value = item.GetWindowText();
    } else if (item.GetWindowText() != value) {
        item.SetWindowText(value);
    }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    CWnd& item = RequireItem(pDX, id, "DDX_Control");
    // Attaches only when the widget differs, so repeated UpdateData calls in either direction
    // leave an existing binding alone.
    if (control.GetSafeHwnd() != item.GetSafeHwnd()) control.Attach(item.GetSafeHwnd());
}
