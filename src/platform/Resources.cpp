#include "platform/Resources.h"

#include <map>

#include <QFile>
#include <QImageReader>
#include <QTextStream>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitResourcesOnce() {
    static const bool done = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)done;
}

QImage LoadBitmapResource(unsigned id) {
    InitResourcesOnce();
    return QImage(QStringLiteral(":/bitmaps/%1.bmp").arg(id), "BMP");
}

QIcon LoadIconResource(unsigned id) {
    InitResourcesOnce();
    QImageReader reader(QStringLiteral(":/icons/%1.ico").arg(id), "ICO");
    // The file holds each size at 32 and at 8 bits per pixel, the 32-bit images first. The reader
    // decodes both to 32 bits, so the first image of each size is kept: the 32-bit one.
    std::map<int, QImage> first;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (!image.isNull()) first.try_emplace(image.width(), image);
    }
    QIcon icon;
    for (const auto& [size, image] : first) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

std::string LoadStringResource(unsigned id) {
    InitResourcesOnce();
    QFile file(QStringLiteral(":/strings.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    in.setCodec("UTF-8");
    // One entry a line: the number, a tab, the text.
    const QString key = QString::number(id) + QLatin1Char('\t');
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(key)) return line.mid(key.size()).toStdString();
    }
    return {};
}

QImage CreateMappedBitmap(unsigned id, const std::vector<COLORMAP>& colourMap) {
    QImage image = LoadBitmapResource(id);
    if (image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const COLORREF pixel = RGB(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            for (const COLORMAP& entry : colourMap) {
                if (pixel == entry.from) {
                    line[x] = qRgb(GetRValue(entry.to), GetGValue(entry.to), GetBValue(entry.to));
                    break;
                }
            }
        }
    }
    return image;
}
