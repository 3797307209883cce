#pragma once

#include <memory>
#include <vector>

#include <QWidget>

class CImageButton;

// Every bitmap (as stored, and enlarged) and every image button the program uses, each in its
// normal, focused, pushed and disabled look, beside a live button to try.
class GalleryWindow : public QWidget {
    Q_OBJECT

public:
    explicit GalleryWindow(QWidget* parent = nullptr);
    ~GalleryWindow() override;

private:
    std::vector<std::unique_ptr<CImageButton>> m_buttons;
};
