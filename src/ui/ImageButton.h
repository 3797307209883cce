#pragma once

#include <cstdint>

#include <QImage>
#include <QSize>

#include "platform/Button.h"
#include "platform/ImageList.h"
#include "platform/Rect.h"
#include "platform/SysColors.h"

// Layout flags of CImageButton.
constexpr std::uint32_t IBS_CAPTION = 0x01;       // lay out a caption and a focus rectangle
constexpr std::uint32_t IBS_IMAGE_RIGHT = 0x02;   // picture at the right edge, else the left
constexpr std::uint32_t IBS_VCENTER = 0x04;       // picture centred vertically, caption beside it
constexpr std::uint32_t IBS_IMAGE_BOTTOM = 0x08;  // picture at the bottom, caption above it
constexpr std::uint32_t IBS_HCENTER = 0x10;       // picture centred horizontally
constexpr std::uint32_t IBS_FOCUS_LAYOUT = 0x20;  // focus mark on the laid-out focus rectangle

// A push button that draws itself: face, raised or pressed edge, a bitmap with one colour
// transparent, an optional caption (the window text) and a focus mark; embossed when disabled.
// Set the caption colour and the layout first and the bitmap last: only SetButtonBitmap and a
// resize lay the button out.
class CImageButton : public CButton {
public:
    CImageButton();
    ~CImageButton() override;

    // Loads the bitmap resource and prepares what the draw needs. On failure the button has no
    // image and keeps its last layout. The button must be attached.
    bool SetButtonBitmap(unsigned resourceId, COLORREF transparent);
    // Stores the flags; they take effect at the next RecalcLayout. Always true.
    bool SetImageLayout(std::uint32_t layout);
    // Stores the caption colour of the enabled button; no redraw.
    void SetCaptionColor(COLORREF colour);
    // Computes the picture, caption and focus rectangles from the client size.
    void RecalcLayout();

    void DrawItem(const DrawItemRequest& request) override;
    void OnSetFocus() override;
    void OnSysColorChange() override;
    void OnSize(int width, int height) override;

protected:
    QImage m_bitmap;
    QSize m_sizeImage{0, 0};
    QImage m_hDisabledBitmap;  // the transparent colour mapped to white; null when none
    CImageList m_imageList;
    bool m_bHasImage = false;
    std::uint32_t m_dwLayout = IBS_CAPTION | IBS_VCENTER | IBS_FOCUS_LAYOUT;
    CRect m_rcImage;
    CRect m_rcCaption;
    CRect m_rcFocus;
    COLORREF m_crCaption;
};
