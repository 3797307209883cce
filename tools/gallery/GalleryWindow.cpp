/*
 * Builds a window that shows stored bitmaps and owner-drawn image buttons side by side for
 * checking by eye. The constructor does all the work: it fills one grid from top to bottom, first
 * a strip of bitmaps, then a row for each entry in a fixed table. Each row's button is set up
 * once, drawn offscreen in four states as still pictures, and then left in the last used column as
 * a working control.
 */
#include "GalleryWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "platform/OwnerDrawButton.h"
#include "platform/Resources.h"
#include "ui/ImageButton.h"

namespace {

struct ButtonUse {
    const char* caption;
    std::uint32_t layout;
    unsigned bitmap;
    QSize size;  // the dialog template's size in pixels
    bool darkRedCaption;
};

// The buttons as the main dialog and the Training Zone set them up.
const ButtonUse kUses[] = {
    {"", 0x14, 147, {36, 23}, false},           {"Save", 0x11, 149, {93, 76}, false},
    {"Eigens", 0x11, 167, {87, 80}, false},     {"Train", 0x11, 156, {75, 59}, false},
    {"Recognize", 0x11, 162, {75, 59}, false},  {"Exit", 0x11, 163, {74, 59}, false},
    {"Image View", 0x27, 167, {110, 39}, true}, {"Calibration", 0x27, 168, {110, 39}, true},
    {"Load", 0x27, 169, {96, 44}, true},        {"Train", 0x27, 170, {95, 42}, true},
};

// Each bitmap id in kUses, listed once: 167 serves two buttons but appears here a single time. The
// list is kept by hand, so a new id in kUses needs adding here too.
const unsigned kBitmaps[] = {147, 149, 156, 162, 163, 167, 168, 169, 170};

QLabel* Heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Draws the button through its own DrawItem with a made-up state, so it needs no real focus or
// mouse press. The request points at the local painter, which lives only for this call.
QPixmap Render(CImageButton& button, QSize size, unsigned state) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawItemRequest request;
    request.itemState = state;
    request.painter = &painter;
    request.itemRect = QRect(QPoint(0, 0), size);
    button.DrawItem(request);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Orvanta gallery");
    setWindowIcon(LoadIconResource(128));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);

    int row = 0;
    grid->addWidget(Heading("Bitmaps (as stored, then 3x)"), row++, 0, 1, 7);
    auto* strip = new QWidget;
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    for (unsigned id : kBitmaps) {
        const QImage bitmap = LoadBitmapResource(id);
        auto* cell = new QLabel;
        cell->setAlignment(Qt::AlignCenter);
        cell->setToolTip(QString::number(id));
        // Width holds the original, a 4 pixel gap and the 3x copy; height leaves 16 pixels below
        // for the id. A 25 x 25 bitmap gives 104 x 91.
        QImage both(bitmap.width() * 4 + 4, bitmap.height() * 3 + 16, QImage::Format_RGB32);
        both.fill(palette().color(QPalette::Window));
        QPainter p(&both);
        p.drawImage(0, 0, bitmap);
        p.drawImage(QRect(bitmap.width() + 4, 0, bitmap.width() * 3, bitmap.height() * 3), bitmap);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, bitmap.height() * 3, both.width(), 16), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(id));
        p.end();
        cell->setPixmap(QPixmap::fromImage(both));
        stripLayout->addWidget(cell);
    }
    stripLayout->addStretch();
    grid->addWidget(strip, row++, 0, 1, 7);

    grid->addWidget(Heading("Image buttons"), row++, 0, 1, 7);
    const char* columns[] = {"layout, bitmap", "normal", "focused", "pushed", "disabled", "live"};
    for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(columns[c]), row, c);
    ++row;
    // Same order as columns[1] to columns[4]; state s lands in grid column 1 + s. The pushed look
    // carries focus as well.
    const unsigned states[] = {0, ODS_FOCUS, ODS_FOCUS | ODS_SELECTED, ODS_DISABLED};
    for (const ButtonUse& use : kUses) {
        grid->addWidget(new QLabel(QStringLiteral("0x%1, %2")
                                       .arg(use.layout, 2, 16, QLatin1Char('0'))
                                       .arg(use.bitmap)),
                        row, 0);
        auto* live = new OwnerDrawButton(this);
        live->setText(use.caption);
        live->setFixedSize(use.size);
        auto button = std::make_unique<CImageButton>();
        button->Attach(live);
        if (use.darkRedCaption) button->SetCaptionColor(RGB(200, 0, 0));
        button->SetImageLayout(use.layout);
        // The colour key must equal the magenta that make-resources writes for uncovered pixels.
        button->SetButtonBitmap(use.bitmap, RGB(255, 0, 255));
        for (int s = 0; s < 4; ++s) {
            auto* picture = new QLabel;
            picture->setPixmap(Render(*button, use.size, states[s]));
            grid->addWidget(picture, row, 1 + s);
        }
        grid->addWidget(live, row, 5);
        // The move empties the local pointer, so all use of button comes before it.
        m_buttons.push_back(std::move(button));
        ++row;
    }
    // Row is now one past the last button; it and the empty column 6 absorb spare space.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(6, 1);
}

// Defined here because unique_ptr needs the complete CImageButton, which the header only declares.
// m_buttons is destroyed before QWidget deletes the live child widgets.
GalleryWindow::~GalleryWindow() = default;
