/*
 * Keeps the owner-draw widget's drawer pointer in step with this object, clearing it on the old
 * widget before a re-attach and again on destruction.
 */
#include "platform/Button.h"

#include "platform/OwnerDrawButton.h"

CButton::~CButton() {
    if (auto* owner = qobject_cast<OwnerDrawButton*>(m_widget.data())) owner->SetDrawer(nullptr);
}

void CButton::Attach(QWidget* widget) {
    if (auto* owner = qobject_cast<OwnerDrawButton*>(m_widget.data())) owner->SetDrawer(nullptr);
    CWnd::Attach(widget);
    if (auto* owner = qobject_cast<OwnerDrawButton*>(widget)) owner->SetDrawer(this);
}

void CButton::DrawItem(const DrawItemRequest&) {}

void CButton::OnSize(int, int) {}
