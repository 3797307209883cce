#pragma once

#include <QPushButton>

class CButton;

// The widget of an owner-drawn push button: it behaves as a push button (clicks, keyboard,
// focus) but leaves every pixel to the CButton attached to it.
class OwnerDrawButton : public QPushButton {
    Q_OBJECT

public:
    explicit OwnerDrawButton(QWidget* parent = nullptr);
    void SetDrawer(CButton* drawer) { m_drawer = drawer; }
    CButton* Drawer() const { return m_drawer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CButton* m_drawer = nullptr;
};
