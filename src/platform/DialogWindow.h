#pragma once

#include <map>

#include <QDialog>

#include "platform/DialogTemplate.h"
#include "platform/Menu.h"

class QPushButton;

// The window of a dialog, built from its template: fixed size, the controls in template order
// (which is the tab order), the keyboard interface of a dialog and the system menu. It decides
// nothing itself; it reports commands, edit changes and system commands to the dialog object.
class DialogWindow : public QDialog {
    Q_OBJECT

public:
    DialogWindow(const DialogTemplate& dialogTemplate, QWidget* parent);

    // The control with that id, or null.
    QWidget* Control(int id) const;
    const std::map<int, QWidget*>& Controls() const { return m_controls; }
    // Null when the template has no system menu. An item's text may name, after a tab, a key that
    // chooses it without the menu ("&Persons...\tCtrl+P"); the menu shows it beside the caption.
    CMenu* SystemMenu() { return m_hasSystemMenu ? &m_systemMenu : nullptr; }
    void ShowSystemMenu(const QPoint& globalPosition);
    // Gives the focus to the first enabled tab stop.
    void FocusFirstTabStop();

signals:
    // A button click, Enter (the focused button, else the default button, else IDOK) or
    // Escape (IDCANCEL).
    void commandRequested(int id);
    // The operator changed the text of an edit box; changes made by the program do not count.
    void editChanged(int id);
    // A system-menu item or the close box (SC_CLOSE).
    void sysCommandRequested(unsigned id);
    // The window has painted itself; the painter is on it, for the dialog to paint over.
    void painted(QPainter* painter);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Keeps Alt with a letter out of the edit boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* CreateControl(const ControlTemplate& control);
    void RequestDefaultCommand();
    // The system-menu item whose key ("\tCtrl+P" after its caption) was pressed, or 0.
    unsigned MenuItemOfKey(const QKeyEvent* event) const;

    std::map<int, QWidget*> m_controls;
    std::map<QWidget*, int> m_ids;
    QPushButton* m_defaultButton = nullptr;
    bool m_hasSystemMenu = false;
    CMenu m_systemMenu;
};
