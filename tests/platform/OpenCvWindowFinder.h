#pragma once

#include <string>

#include <QPoint>
#include <QSize>

class QWidget;

// OpenCV's windows are top-level Qt widgets named by their window name, showing the image in a
// QGraphicsView.

// The visible OpenCV window of that name once it has taken the given size, or null when none
// does within a second.
QWidget* WaitForOpenCvWindow(const std::string& name, QSize size);

// Whether a top-level OpenCV window of that name exists, shown or not.
bool OpenCvWindowExists(const std::string& name);

// Presses and releases a mouse button at an image pixel of the window, through the window system
// as a real click comes, so that modality applies.
void ClickImagePixel(QWidget* window, Qt::MouseButton button, QPoint pixel);
