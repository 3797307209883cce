#pragma once

#include <QPainter>
#include <QRect>

#include "platform/Wnd.h"

// Owner-draw request codes, with their Windows values.
constexpr unsigned ODT_BUTTON = 4;
constexpr unsigned ODA_DRAWENTIRE = 0x1;
constexpr unsigned ODA_SELECT = 0x2;
constexpr unsigned ODA_FOCUS = 0x4;
constexpr unsigned ODS_SELECTED = 0x1;
constexpr unsigned ODS_DISABLED = 0x4;
constexpr unsigned ODS_FOCUS = 0x10;

// What the platform hands to a button that draws itself, once per repaint.
struct DrawItemRequest {
    unsigned controlType = ODT_BUTTON;
    unsigned itemAction = ODA_DRAWENTIRE;
    unsigned itemState = 0;
    QPainter* painter = nullptr;  // the device context, already on the button
    QRect itemRect;               // the whole button, origin (0, 0)
};

// A push button. Attached to an owner-drawn button widget, it receives that widget's draw
// requests and its focus, size and system-colour notifications.
class CButton : public CWnd {
public:
    ~CButton() override;
    void Attach(QWidget* widget) override;

    virtual void DrawItem(const DrawItemRequest& request);
    // Notifications; the platform's own processing has already run when they are called.
    virtual void OnSetFocus() {}
    virtual void OnSysColorChange() {}
    virtual void OnSize(int width, int height);
};
