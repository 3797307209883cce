/*
 * Forwards a push button's paint, focus, resize and palette events to the attached drawer, and
 * does nothing extra without one.
 */
#include "platform/OwnerDrawButton.h"

#include <QPainter>
#include <QResizeEvent>

#include "platform/Button.h"

OwnerDrawButton::OwnerDrawButton(QWidget* parent) : QPushButton(parent) {
    // Inside a QDialog, Qt would otherwise let this button become the default one that Enter
    // presses.
    setAutoDefault(false);
}

void OwnerDrawButton::paintEvent(QPaintEvent*) {
    if (!m_drawer) return;
    QPainter painter(this);
    DrawItemRequest request;
    request.painter = &painter;
    request.itemRect = rect();
    // The states combine: a held button with focus passes ODS_SELECTED | ODS_FOCUS.
    if (isDown()) request.itemState |= ODS_SELECTED;
    if (!isEnabled()) request.itemState |= ODS_DISABLED;
    if (hasFocus()) request.itemState |= ODS_FOCUS;
    m_drawer->DrawItem(request);
}

void OwnerDrawButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    if (m_drawer) m_drawer->OnSetFocus();
}

void OwnerDrawButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    if (m_drawer) m_drawer->OnSize(event->size().width(), event->size().height());
}

void OwnerDrawButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // GetSysColor reads the application palette, so a palette change counts as a system colour
    // change.
    if (event->type() == QEvent::PaletteChange && m_drawer) m_drawer->OnSysColorChange();
}
