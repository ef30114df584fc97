// Draws Morvik's application icon: a wide cell holding a full-width "Ａ" and a narrow
// cell holding a half-width "A" on a blue tile, with a two-way arrow under them.
//
//   morvik_iconmaker <output folder>
//
// writes morvik.png (128 x 128), morvik-<n>.png for the smaller sizes, and morvik.ico
// with every size as a 32-bit image with alpha. The outputs are committed under
// resources/icon/; `cmake --build <build> --target morvik_icon_images` regenerates them.
// The small sizes have their own pixel-aligned layout, so they stay crisp instead of
// being scaled down from 128.

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRectF>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

const QColor tileTop(0x3d, 0x85, 0xe0);
const QColor tileBottom(0x1c, 0x4d, 0xa1);
const QColor tileEdge(0x14, 0x3a, 0x7c);
const QColor ink(0x17, 0x3f, 0x86);

// Every size's geometry, in that size's own pixels.
struct Layout {
    int size;
    qreal radius;      // tile corner
    QRectF wideCell;   // the full-width character's cell
    QRectF narrowCell; // the half-width character's cell
    qreal cellRadius;
    qreal arrowY;      // centre line of the arrow
    qreal arrowLeft, arrowRight;
    qreal arrowPen;    // shaft thickness
    qreal headLength, headHalf;
};

const std::vector<Layout> layouts = {
    {16, 3, {1, 2, 7, 7}, {10, 2, 5, 7}, 1, 0, 0, 0, 0, 0, 0}, // drawn by pixels
    {24, 4, {2, 3, 12, 12}, {15, 3, 7, 12}, 1.5, 19, 3, 21, 2, 3.5, 3.5},
    {32, 5.5, {3, 4, 15, 15}, {21, 4, 8, 15}, 2, 25.5, 4, 28, 2.4, 4.4, 4.4},
    {48, 8, {5, 6, 22, 22}, {31, 6, 12, 22}, 3, 38, 6, 42, 3.6, 6.5, 6.5},
    {128, 22, {14, 16, 58, 58}, {82, 16, 32, 58}, 8, 101, 16, 112, 9, 17, 17},
};

// A sans-serif capital A filling box: two legs of horizontal thickness stem, a crossbar
// and a flat apex. The wide cell gets a wide A and the narrow cell a narrow one, which is
// what makes one read as a full-width character and the other as a half-width one.
// Drawn as geometry rather than from a font so that verticals and the crossbar can sit
// on whole pixels and the picture does not depend on the fonts of the machine.
QPainterPath letterA(const QRectF &box, qreal stem, qreal bar)
{
    const qreal cx = box.center().x();
    const qreal apex = stem * 0.5; // half the width of the flat top
    const qreal top = box.top();
    const qreal bottom = box.bottom();

    QPainterPath outer;
    outer.addPolygon(QPolygonF({{cx - apex, top}, {cx + apex, top}, {box.right(), bottom},
                                {box.left(), bottom}}));
    outer.closeSubpath();

    // x of the left leg's inner edge at height y; the right one mirrors it.
    const qreal slope = (cx - apex - box.left()) / (bottom - top);
    auto innerLeft = [&](qreal y) { return box.left() + stem + slope * (bottom - y); };
    const qreal meet = bottom - (cx - box.left() - stem) / slope; // inner edges cross here
    qreal barTop = top + (bottom - top) * 0.60;
    if (box.height() < 40)
        barTop = std::round(barTop);
    const qreal barBottom = barTop + bar;

    QPainterPath holes;
    holes.addPolygon(QPolygonF({{cx, meet}, {2 * cx - innerLeft(barTop), barTop},
                                {innerLeft(barTop), barTop}}));
    holes.closeSubpath();
    holes.addPolygon(QPolygonF({{innerLeft(barBottom), barBottom},
                                {2 * cx - innerLeft(barBottom), barBottom},
                                {2 * cx - innerLeft(bottom), bottom}, {innerLeft(bottom), bottom}}));
    holes.closeSubpath();
    return outer.subtracted(holes);
}

// At 16 pixels outlines only blur; the letters and the arrow are set pixel by pixel.
void drawPixels(QPainter &p, int left, int top, std::initializer_list<const char *> rows,
                const QColor &colour)
{
    int y = top;
    for (const char *row : rows) {
        for (int x = 0; row[x] != '\0'; ++x) {
            if (row[x] == '#')
                p.fillRect(left + x, y, 1, 1, colour);
        }
        ++y;
    }
}

void drawSmallPicture(QPainter &p, const Layout &l)
{
    const int top = int(l.wideCell.top()) + 1;
    drawPixels(p, int(l.wideCell.left()) + 1, top,
               {"..#..", ".#.#.", "#...#", "#####", "#...#"}, ink);
    drawPixels(p, int(l.narrowCell.left()) + 1, top,
               {".#.", "#.#", "###", "#.#", "#.#"}, ink);
    drawPixels(p, 2, 11,
               {".#........#.", "############", ".#........#."}, QColor(0xfb, 0xfc, 0xfe));
}

QImage drawIcon(const Layout &l)
{
    QImage image(l.size, l.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The tile: blue gradient, a darker rim, and a faint light line inside the top edge.
    const QRectF tile(0.5, 0.5, l.size - 1, l.size - 1);
    QLinearGradient face(0, 0, 0, l.size);
    face.setColorAt(0, tileTop);
    face.setColorAt(1, tileBottom);
    p.setPen(QPen(tileEdge, 1));
    p.setBrush(face);
    p.drawRoundedRect(tile, l.radius, l.radius);
    if (l.size >= 32) {
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), l.radius - 1, l.radius - 1);
    }

    // The two cells: white, with a soft shadow under them at the larger sizes.
    for (const QRectF &cell : {l.wideCell, l.narrowCell}) {
        if (l.size >= 48) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 20, 60, 60));
            const qreal drop = l.size / 64.0;
            p.drawRoundedRect(cell.translated(0, drop), l.cellRadius, l.cellRadius);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xfb, 0xfc, 0xfe));
        p.drawRoundedRect(cell, l.cellRadius, l.cellRadius);
    }

    if (l.size == 16) {
        drawSmallPicture(p, l);
        p.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    // Both letters share height and weight; only their width differs. At the small sizes
    // the boxes are whole pixels, centred in their cells.
    const bool snap = l.size < 64;
    const qreal height = snap ? std::round(l.wideCell.height() * 0.64) : l.wideCell.height() * 0.64;
    const qreal stem = snap ? std::max(2.0, std::round(height * 0.21)) : height * 0.21;
    const qreal bar = snap ? std::max(1.0, std::round(height * 0.13)) : height * 0.14;
    auto glyphBox = [&](const QRectF &cell, qreal widthPart) {
        qreal w = height * widthPart;
        if (snap) {
            w = std::round(w);
            if (int(w) % 2 != int(cell.width()) % 2)
                w += 1;
        }
        QRectF box(0, 0, w, height);
        box.moveCenter(cell.center());
        if (snap)
            box.moveTop(std::round(box.top()));
        return box;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(letterA(glyphBox(l.wideCell, 1.0), stem, bar));
    p.drawPath(letterA(glyphBox(l.narrowCell, 0.62), std::max(snap ? 1.5 : 0.0, stem * 0.72), bar));

    // A two-way arrow: the program converts in both directions.
    QPainterPath arrow;
    const qreal half = l.arrowPen / 2;
    arrow.moveTo(l.arrowLeft, l.arrowY);
    arrow.lineTo(l.arrowLeft + l.headLength, l.arrowY - l.headHalf);
    arrow.lineTo(l.arrowLeft + l.headLength, l.arrowY - half);
    arrow.lineTo(l.arrowRight - l.headLength, l.arrowY - half);
    arrow.lineTo(l.arrowRight - l.headLength, l.arrowY - l.headHalf);
    arrow.lineTo(l.arrowRight, l.arrowY);
    arrow.lineTo(l.arrowRight - l.headLength, l.arrowY + l.headHalf);
    arrow.lineTo(l.arrowRight - l.headLength, l.arrowY + half);
    arrow.lineTo(l.arrowLeft + l.headLength, l.arrowY + half);
    arrow.lineTo(l.arrowLeft + l.headLength, l.arrowY + l.headHalf);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xfb, 0xfc, 0xfe));
    p.drawPath(arrow);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void putLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// One icon image as Windows stores it: a BITMAPINFOHEADER of twice the height, the
// 32-bit BGRA pixels bottom-up, then the 1-bit AND mask (set where fully transparent).
QByteArray iconDib(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    putLe32(out, 40);
    putLe32(out, quint32(w));
    putLe32(out, quint32(2 * h));
    putLe16(out, 1);
    putLe16(out, 32);
    putLe32(out, 0); // BI_RGB
    putLe32(out, quint32(w * h * 4 + maskStride * h));
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            putLe32(out, line[x]); // 0xAARRGGBB little-endian is B, G, R, A
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

QByteArray icoFile(const std::vector<QImage> &images)
{
    QByteArray header;
    putLe16(header, 0);
    putLe16(header, 1); // icon
    putLe16(header, quint16(images.size()));
    QByteArray data;
    quint32 offset = quint32(6 + 16 * images.size());
    for (const QImage &image : images) {
        const QByteArray dib = iconDib(image);
        header.append(char(image.width() >= 256 ? 0 : image.width()));
        header.append(char(image.height() >= 256 ? 0 : image.height()));
        header.append('\0'); // no palette
        header.append('\0');
        putLe16(header, 1);
        putLe16(header, 32);
        putLe32(header, quint32(dib.size()));
        putLe32(header, offset);
        offset += quint32(dib.size());
        data.append(dib);
    }
    return header + data;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "iconmaker: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvik_iconmaker <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    std::vector<QImage> images;
    for (const Layout &l : layouts) {
        const QImage image = drawIcon(l);
        const QString name = l.size == 128 ? QStringLiteral("morvik.png")
                                           : QStringLiteral("morvik-%1.png").arg(l.size);
        if (!image.save(dir.filePath(name), "PNG")) {
            std::fprintf(stderr, "iconmaker: cannot write %s\n", qPrintable(dir.filePath(name)));
            return 1;
        }
        images.push_back(image);
    }
    return writeFile(dir.filePath(QStringLiteral("morvik.ico")), icoFile(images)) ? 0 : 1;
}
