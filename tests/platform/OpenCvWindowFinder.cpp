#include "OpenCvWindowFinder.h"

#include <QApplication>
#include <QGraphicsView>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

QWidget* FindOpenCvWindow(const std::string& name) {
    const QString objectName = QString::fromStdString(name);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("CvWindow") && widget->objectName() == objectName) return widget;
    return nullptr;
}

}  // namespace

QWidget* WaitForOpenCvWindow(const std::string& name, QSize size) {
    QWidget* window = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            window = FindOpenCvWindow(name);
            return window && window->isVisible() && window->size() == size;
        },
        1000);
    return shown ? window : nullptr;
}

bool OpenCvWindowExists(const std::string& name) { return FindOpenCvWindow(name) != nullptr; }

void ClickImagePixel(QWidget* window, Qt::MouseButton button, QPoint pixel) {
    // The viewport is a child without a native window of its own: the click goes to the
    // top-level window at the viewport's place. The QWidget overload of mouseClick would skip
    // the window system and with it the modality checks.
    QWidget* viewport = window->findChild<QGraphicsView*>()->viewport();
    QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier,
                      viewport->mapTo(window, pixel));
}
