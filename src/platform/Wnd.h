#pragma once

#include <string>

#include <QPointer>
#include <QRect>
#include <QWidget>

// A window or control of a dialog. The object is bound to the Qt widget that shows it; the widget
// belongs to its parent widget, so the object never deletes it.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Binds this object to an existing widget (a dialog's data exchange does this for controls).
    virtual void Attach(QWidget* widget);
    QWidget* GetSafeHwnd() const { return m_widget; }

    // Returns true when the window was disabled before the call.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    // Gives the window the keyboard focus, as a Tab would.
    void SetFocus();
    // True while the window is minimised.
    bool IsIconic() const { return m_widget && m_widget->isMinimized(); }
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);
    // Schedules a repaint of the whole window.
    void Invalidate();
    // The client area in pixels, origin (0, 0).
    QRect GetClientRect() const;

protected:
    QPointer<QWidget> m_widget;
};
