/*
 * Republishes inherited members of the image button through using-declarations, so tests read and
 * set the button's real state, and prints rectangles as coordinates when a comparison fails.
 */
#pragma once

#include <ostream>

#include "platform/Rect.h"
#include "ui/ImageButton.h"

// Opens the image button's fields to the tests.
class InspectableImageButton : public CImageButton {
public:
    using CImageButton::m_bHasImage;
    using CImageButton::m_crCaption;
    using CImageButton::m_dwLayout;
    using CImageButton::m_rcCaption;
    using CImageButton::m_rcFocus;
    using CImageButton::m_rcImage;
    using CImageButton::m_sizeImage;
};

inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
