#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>

// The progress dialog the GUI's handler shows, once it is visible; null before.
inline QProgressDialog* VisibleProgressDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QProgressDialog*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}
