#include "platform/DialogWindow.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

#include "platform/Dialog.h"
#include "platform/DialogUnits.h"
#include "platform/OwnerDrawButton.h"
#include "platform/Resources.h"
#include "platform/SystemMetrics.h"

namespace {

// A menu item's caption and the key that chooses it without the menu: "&Persons...\tCtrl+P".
std::pair<QString, QKeySequence> SplitMenuText(const std::string& text) {
    const QString all = QString::fromStdString(text);
    const int tab = all.indexOf('\t');
    if (tab < 0) return {all, QKeySequence()};
    return {all.left(tab), QKeySequence(all.mid(tab + 1))};
}

// The system's standard icon size.
QSize IconSize() { return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }

}  // namespace

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_hasSystemMenu(dialogTemplate.systemMenu) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.modalFrame) flags |= Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromStdString(dialogTemplate.caption));

    const QFont font = DialogFont(dialogTemplate.fontFamily, dialogTemplate.fontPointSize);
    setFont(font);
    const DialogBaseUnits base = MeasureDialogBaseUnits(font);
    setFixedSize(DialogUnitsToPixels(QRect(QPoint(), dialogTemplate.size), base).size());

    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = CreateControl(control);
        widget->setGeometry(DialogUnitsToPixels(control.rect, base));
        // An icon control takes the size of the icon, whatever the template says, as on Windows.
        if (control.kind == ControlKind::Icon) widget->resize(IconSize());
        widget->setEnabled(!control.disabled);
        if (control.id >= 0) {
            m_controls[control.id] = widget;
            m_ids[widget] = control.id;
        }
        if (widget->focusPolicy() == Qt::NoFocus) continue;
        if (control.noTabStop) widget->setFocusPolicy(Qt::ClickFocus);
        if (previousTabStop) setTabOrder(previousTabStop, widget);
        previousTabStop = widget;
    }

    // X11 window managers keep Alt+Space for their own window menu, so the dialog shows its own
    // also on the Menu key and Shift+F10, as context menus open, and on a right click anywhere
    // but in an edit box, which has its own.
    if (m_hasSystemMenu) {
        m_systemMenu.AppendMenu(MF_STRING, SC_CLOSE, "&Close");
        for (const char* key : {"Alt+Space", "Menu", "Shift+F10"}) {
            auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
            connect(shortcut, &QShortcut::activated, this, [this] {
                QWidget* focused = focusWidget();
                ShowSystemMenu(focused ? focused->mapToGlobal(focused->rect().center())
                                       : mapToGlobal(QPoint(0, 0)));
            });
        }
    }
}

QWidget* DialogWindow::CreateControl(const ControlTemplate& control) {
    const QString text = QString::fromStdString(control.text);
    const int id = control.id;
    switch (control.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(control.wraps);
            return label;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(this);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textEdited, this, [this, id] { emit editChanged(id); });
            return edit;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(false);
            if (control.kind == ControlKind::DefPushButton) {
                button->setDefault(true);
                m_defaultButton = button;
            }
            connect(button, &QPushButton::clicked, this, [this, id] { emit commandRequested(id); });
            return button;
        }
        case ControlKind::OwnerDrawButton: {
            auto* button = new OwnerDrawButton(this);
            button->setText(text);
            connect(button, &QPushButton::clicked, this, [this, id] { emit commandRequested(id); });
            return button;
        }
        case ControlKind::GroupBox: {
            // A frame behind its neighbours, as on Windows: the controls inside stay clickable.
            auto* group = new QGroupBox(text, this);
            group->lower();
            return group;
        }
        case ControlKind::Icon: {
            auto* icon = new QLabel(this);
            icon->setPixmap(LoadIconResource(control.icon).pixmap(IconSize()));
            return icon;
        }
    }
    return nullptr;
}

QWidget* DialogWindow::Control(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void DialogWindow::ShowSystemMenu(const QPoint& globalPosition) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const CMenu::Item& item : m_systemMenu.Items()) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        const unsigned id = item.id;
        const auto [caption, key] = SplitMenuText(item.text);
        QAction* action =
            menu->addAction(caption, this, [this, id] { emit sysCommandRequested(id); });
        // Shown beside the caption; the dialog itself takes the key (keyPressEvent).
        action->setShortcut(key);
        if (item.flags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    menu->popup(globalPosition);
}

void DialogWindow::FocusFirstTabStop() {
    for (QWidget* widget = nextInFocusChain(); widget != this;
         widget = widget->nextInFocusChain()) {
        if (m_ids.count(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void DialogWindow::RequestDefaultCommand() {
    // A focused push button takes Enter itself; otherwise the default button does, unless it is
    // disabled; a dialog without a default button gets IDOK.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused && m_ids.count(focused)) {
        emit commandRequested(m_ids.at(focused));
    } else if (m_defaultButton) {
        if (m_defaultButton->isEnabled()) emit commandRequested(m_ids.at(m_defaultButton));
    } else {
        emit commandRequested(IDOK);
    }
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        RequestDefaultCommand();
    } else if (plain && event->key() == Qt::Key_Escape) {
        emit commandRequested(IDCANCEL);
    } else if (const unsigned id = MenuItemOfKey(event); id != 0) {
        emit sysCommandRequested(id);
    } else {
        // Past QDialog's own Enter and Escape handling, which would end the dialog by itself.
        QWidget::keyPressEvent(event);
    }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    // Alt with a letter is a command key, as on Windows, where it chooses a mnemonic or does
    // nothing: it never types the letter into an edit box.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::ShiftModifier;
        if (modifiers == Qt::AltModifier && !key->text().isEmpty() && key->text()[0].isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The dialog object decides whether and how the dialog ends.
    event->ignore();
    if (m_hasSystemMenu) emit sysCommandRequested(SC_CLOSE);
}

unsigned DialogWindow::MenuItemOfKey(const QKeyEvent* event) const {
    if (!m_hasSystemMenu || event->key() == Qt::Key_unknown) return 0;
    const QKeySequence pressed(static_cast<int>(event->modifiers() & ~Qt::KeypadModifier) |
                               event->key());
    for (const CMenu::Item& item : m_systemMenu.Items()) {
        const QKeySequence key = SplitMenuText(item.text).second;
        if (!(item.flags & MF_SEPARATOR) && !key.isEmpty() && key == pressed) return item.id;
    }
    return 0;
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Reaches the dialog from its free area, labels, group boxes and buttons alike; edit boxes
    // show their own menu and keep the event.
    if (m_hasSystemMenu) ShowSystemMenu(event->globalPos());
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    emit painted(&painter);
}
