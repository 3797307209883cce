// Draws the program's bitmaps and its icon and writes them into the resource folder:
//   orvanta-make-resources RES_FOLDER
// Bitmaps are 8 bits per pixel with magenta (255, 0, 255) as the transparent background. Shapes
// are drawn anti-aliased on a transparent canvas, then each pixel is either flattened over a
// neutral grey (mostly covered) or becomes exact magenta (mostly uncovered): smooth inner edges,
// and no pink fringe on the button face.
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

const QRgb kMagenta = qRgb(255, 0, 255);
const QColor kNeutral(212, 208, 200);

using Drawing = std::function<void(QPainter&)>;

QImage Canvas(int width, int height, const Drawing& draw, bool antialias) {
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    draw(painter);
    return canvas;
}

// Flattens to opaque colours with magenta where the canvas is mostly uncovered.
QImage Flatten(const QImage& canvas) {
    QImage out(canvas.size(), QImage::Format_RGB32);
    const QImage argb = canvas.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            const int a = qAlpha(p);
            if (a < 128) {
                out.setPixel(x, y, kMagenta);
                continue;
            }
            auto mix = [a](int c, int n) { return (c * a + n * (255 - a)) / 255; };
            QRgb flat = qRgb(mix(qRed(p), kNeutral.red()), mix(qGreen(p), kNeutral.green()),
                             mix(qBlue(p), kNeutral.blue()));
            if (flat == kMagenta) flat = qRgb(254, 0, 254);  // drawn pixels never vanish
            out.setPixel(x, y, flat);
        }
    }
    return out;
}

// Rounds drawn colours (never magenta) until the picture fits a 256-colour table exactly.
QImage ToIndexed8(QImage image) {
    for (int step = 1;; step *= 2) {
        QImage rounded = image;
        std::set<QRgb> colours;
        for (int y = 0; y < rounded.height(); ++y) {
            for (int x = 0; x < rounded.width(); ++x) {
                QRgb p = rounded.pixel(x, y);
                if (p != kMagenta && step > 1) {
                    auto r = [step](int c) { return qMin(255, (c + step / 2) / step * step); };
                    p = qRgb(r(qRed(p)), r(qGreen(p)), r(qBlue(p)));
                    if (p == kMagenta) p = qRgb(254, 0, 254);
                    rounded.setPixel(x, y, p);
                }
                colours.insert(p);
            }
        }
        if (colours.size() <= 256) {
            QVector<QRgb> table(colours.begin(), colours.end());
            QImage indexed(rounded.size(), QImage::Format_Indexed8);
            QVector<QRgb> padded = table;
            // A full table, or the writer would store a few colours in 4 bits per pixel.
            padded.resize(256);
            indexed.setColorTable(padded);
            // Row padding too (fill() leaves it), so the files come out the same each run.
            std::memset(indexed.bits(), 0, indexed.sizeInBytes());
            for (int y = 0; y < rounded.height(); ++y)
                for (int x = 0; x < rounded.width(); ++x)
                    indexed.setPixel(x, y, table.indexOf(rounded.pixel(x, y)));
            return indexed;
        }
    }
}

bool WriteBitmap(const QString& folder, int id, int width, int height, const Drawing& draw,
                 bool antialias = true) {
    const QImage indexed = ToIndexed8(Flatten(Canvas(width, height, draw, antialias)));
    const QString path = QStringLiteral("%1/bitmaps/%2.bmp").arg(folder).arg(id);
    if (!indexed.save(path, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// --- the pictures -------------------------------------------------------------------------

void Person(QPainter& p, QPointF head, qreal radius, QRectF shoulders, const QColor& colour) {
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour);
    QPainterPath body;
    body.addRoundedRect(shoulders, shoulders.width() / 2.5, shoulders.height() / 1.5);
    p.drawPath(body);
    p.drawEllipse(head, radius, radius);
}

void OpenFolder(QPainter& p) {  // 147, 18 x 15, hard edges at this size
    const QColor outline(110, 80, 0);
    p.setPen(outline);
    p.setBrush(QColor(214, 168, 40));
    p.drawRect(0, 4, 11, 10);  // back panel
    p.drawRect(0, 3, 4, 1);    // tab
    p.setBrush(QColor(252, 214, 90));
    p.drawPolygon(QPolygon({{0, 14}, {3, 8}, {15, 8}, {12, 14}}));  // front flap
    // The arrow leaves the folder upward and turns right.
    const QColor arrow(0, 110, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawRect(9, 2, 2, 5);
    p.drawRect(9, 2, 5, 2);
    p.drawPolygon(QPolygon({{14, 0}, {17, 3}, {14, 6}}));
}

void Floppy(QPainter& p) {  // 149, 25 x 25, no transparent pixel
    p.fillRect(0, 0, 25, 25, QColor(20, 30, 70));
    p.fillRect(1, 1, 23, 23, QColor(45, 75, 160));
    p.fillRect(6, 1, 13, 8, QColor(200, 202, 210));  // shutter
    p.fillRect(14, 2, 3, 6, QColor(45, 75, 160));    // its window
    p.fillRect(4, 12, 17, 12, Qt::white);            // label, white so the disabled look keeps it
    p.fillRect(6, 15, 13, 1, QColor(120, 140, 200));
    p.fillRect(6, 18, 13, 1, QColor(120, 140, 200));
    p.fillRect(6, 21, 9, 1, QColor(120, 140, 200));
}

void Train(QPainter& p) {  // 156, 28 x 26: a person and a plus, a face to enrol
    Person(p, {11, 7.5}, 5.5, {1.5, 14.5, 19, 14}, QColor(70, 110, 170));
    p.setPen(QPen(QColor(0, 90, 20), 1));
    p.setBrush(QColor(40, 170, 60));
    p.drawRoundedRect(QRectF(16.5, 12.5, 11, 11), 2, 2);
    p.fillRect(QRectF(21, 14.5, 2, 7), Qt::white);
    p.fillRect(QRectF(18.5, 17, 7, 2), Qt::white);
}

void Recognize(QPainter& p) {  // 162, 35 x 26: a person under a magnifying glass
    Person(p, {10, 7.5}, 5.5, {0.5, 14.5, 19, 14}, QColor(70, 110, 170));
    p.setPen(QPen(QColor(90, 60, 30), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28.5, 17.5), QPointF(32.5, 23));
    p.setPen(QPen(QColor(50, 50, 60), 2));
    p.setBrush(QColor(190, 225, 255, 200));
    p.drawEllipse(QPointF(23, 11), 7.5, 7.5);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawArc(QRectF(18, 6, 10, 10), 100 * 16, 70 * 16);
}

void Exit(QPainter& p) {  // 163, 26 x 26: a door and an arrow out of it
    p.setPen(QPen(QColor(70, 40, 10), 1));
    p.setBrush(QColor(150, 95, 45));
    p.drawRect(QRectF(2.5, 1.5, 13, 23));
    p.setBrush(QColor(40, 25, 10));
    p.drawRect(QRectF(5.5, 4.5, 7, 17));  // the open doorway
    p.setBrush(QColor(230, 190, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(13, 13), 1.2, 1.2);
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(215, 35, 35));
    p.drawPolygon(QPolygonF({{9.5, 10.5},
                             {17.5, 10.5},
                             {17.5, 6.5},
                             {24.5, 13},
                             {17.5, 19.5},
                             {17.5, 15.5},
                             {9.5, 15.5}}));
}

void Triangle(QPainter& p, const QColor& light, const QColor& dark) {  // 167, 168
    QLinearGradient shade(0, 4, 0, 28);
    shade.setColorAt(0, light);
    shade.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(160), 1.2));
    p.setBrush(shade);
    p.drawPolygon(QPolygonF({{7.5, 3.5}, {28.5, 16}, {7.5, 28.5}}));
}

void Ball(QPainter& p, const QColor& light, const QColor& mid, const QColor& dark) {  // 169, 170
    QRadialGradient shade(QPointF(16, 16), 13, QPointF(11, 10));
    shade.setColorAt(0, light);
    shade.setColorAt(0.55, mid);
    shade.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(140), 1));
    p.setBrush(shade);
    p.drawEllipse(QPointF(16, 16), 13, 13);
}

// The application icon, drawn on a 48-unit grid: a face inside a camera's focus brackets.
QImage IconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 48.0, size / 48.0);
    QLinearGradient back(0, 0, 0, 48);
    back.setColorAt(0, QColor(60, 120, 210));
    back.setColorAt(1, QColor(20, 50, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 8, 8);
    p.setBrush(QColor(245, 245, 250));
    QPainterPath body;
    body.addRoundedRect(QRectF(12, 30, 24, 20), 11, 10);
    p.setClipRect(QRectF(1, 1, 46, 39));
    p.drawPath(body);
    p.setClipping(false);
    p.drawEllipse(QPointF(24, 20), 8, 8);
    p.setPen(QPen(QColor(120, 230, 120), size < 24 ? 4 : 3, Qt::SolidLine, Qt::SquareCap));
    for (const QPointF& c : {QPointF(7, 7), QPointF(41, 7), QPointF(7, 41), QPointF(41, 41)}) {
        const qreal dx = c.x() < 24 ? 6 : -6;
        const qreal dy = c.y() < 24 ? 6 : -6;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
    }
    return image;
}

// --- the icon file -------------------------------------------------------------------------

// One icon image in the file's bitmap form: header (twice the height, for colour and mask),
// colour table when indexed, rows bottom-up, then the 1-bit AND mask (1 = transparent).
QByteArray IconEntryData(const QImage& argb, bool indexed) {
    const int w = argb.width();
    const int h = argb.height();
    QImage colours = argb;
    if (indexed) {
        QImage opaque(argb.size(), QImage::Format_RGB32);
        opaque.fill(Qt::black);
        QPainter(&opaque).drawImage(0, 0, argb);
        colours = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const int bits = indexed ? 8 : 32;
    const int colourStride = (w * bits / 8 + 3) / 4 * 4;
    const int maskStride = ((w + 31) / 32) * 4;
    out << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(bits) << quint32(0)
        << quint32(colourStride * h + maskStride * h) << qint32(0) << qint32(0)
        << quint32(indexed ? 256 : 0) << quint32(0);
    if (indexed) {
        QVector<QRgb> table = colours.colorTable();
        table.resize(256);
        for (QRgb c : table)
            out << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            if (indexed) {
                out << quint8(colours.pixelIndex(x, y));
            } else {
                const QRgb c = argb.pixel(x, y);
                out << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c))
                    << quint8(qAlpha(c));
            }
        }
        for (int pad = w * bits / 8; pad < colourStride; ++pad) out << quint8(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(argb.pixel(x, y)) < 128) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.writeRawData(row.constData(), row.size());
    }
    return data;
}

bool WriteIcon(const QString& path, const QList<int>& sizes) {
    struct Entry {
        int size;
        int bits;
        QByteArray data;
    };
    QList<Entry> entries;
    // 32-bit images first: where several depths of a size tie, readers keep the first.
    for (int bits : {32, 8})
        for (int size : sizes)
            entries.append({size, bits, IconEntryData(IconImage(size), bits == 8)});
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(entries.size());
    quint32 offset = 6 + 16 * entries.size();
    for (const Entry& e : entries) {
        out << quint8(e.size) << quint8(e.size) << quint8(0) << quint8(0) << quint16(1)
            << quint16(e.bits) << quint32(e.data.size()) << quint32(offset);
        offset += e.data.size();
    }
    for (const Entry& e : entries) out.writeRawData(e.data.constData(), e.data.size());
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(file) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvanta-make-resources RES_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder + "/bitmaps");
    QDir().mkpath(folder + "/icons");
    const QColor blue(90, 150, 240), blueDark(20, 50, 160);
    const QColor green(100, 210, 100), greenDark(0, 110, 20);
    bool ok =
        WriteBitmap(folder, 147, 18, 15, OpenFolder, false) &&
        WriteBitmap(folder, 149, 25, 25, Floppy, false) &&
        WriteBitmap(folder, 156, 28, 26, Train) && WriteBitmap(folder, 162, 35, 26, Recognize) &&
        WriteBitmap(folder, 163, 26, 26, Exit) &&
        WriteBitmap(folder, 167, 32, 32, [&](QPainter& p) { Triangle(p, blue, blueDark); }) &&
        WriteBitmap(folder, 168, 32, 32, [&](QPainter& p) { Triangle(p, green, greenDark); }) &&
        WriteBitmap(folder, 169, 32, 32,
                    [&](QPainter& p) {
                        Ball(p, QColor(210, 255, 200), QColor(40, 180, 50), QColor(0, 90, 10));
                    }) &&
        WriteBitmap(folder, 170, 32, 32,
                    [&](QPainter& p) {
                        Ball(p, QColor(210, 230, 255), QColor(50, 110, 220), QColor(10, 30, 120));
                    }) &&
        WriteIcon(folder + "/icons/128.ico", {16, 24, 32, 48});
    return ok ? 0 : 1;
}
