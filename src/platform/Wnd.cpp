/*
 * Forwards window calls to the bound Qt widget. The QPointer turns null when that widget is
 * destroyed, so each call checks it first.
 */
#include "platform/Wnd.h"

#include <QAbstractButton>
#include <QLineEdit>

void CWnd::Attach(QWidget* widget) { m_widget = widget; }

void CWnd::SetFocus() {
    // The Tab reason makes a line edit select its text.
    if (m_widget) m_widget->setFocus(Qt::TabFocusReason);
}

bool CWnd::EnableWindow(bool enable) {
    if (!m_widget) return false;
    // A widget also counts as disabled while its parent is, whatever its own setting.
    const bool wasDisabled = !m_widget->isEnabled();
    m_widget->setEnabled(enable);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const { return m_widget && m_widget->isEnabled(); }

std::string CWnd::GetWindowText() const {
    if (!m_widget) return {};
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget.data())) return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget.data()))
        return button->text().toStdString();
    return m_widget->windowTitle().toStdString();
}

void CWnd::SetWindowText(const std::string& text) {
    if (!m_widget) return;
    const QString value = QString::fromStdString(text);
    // Same order of cases as GetWindowText, so both use the same property: contents, button label
    // or title.
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget.data())) {
        edit->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_widget.data())) {
        button->setText(value);
    } else {
        m_widget->setWindowTitle(value);
    }
}

void CWnd::Invalidate() {
    if (m_widget) m_widget->update();
}

// Without a widget the rectangle has zero width and height.
QRect CWnd::GetClientRect() const { return m_widget ? m_widget->rect() : QRect(); }
