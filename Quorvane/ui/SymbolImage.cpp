#include "ui/SymbolImage.h"

#include "ui/Presenters.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

// Shares of the icon's side when a count is shown.
constexpr qreal symbolShare = 0.8;
constexpr qreal digitsShare = 0.6;

QImage transparentImage(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Bold and condensed so that two digits stay readable on a 22-px icon; "99+" shrinks until it
// fits the side.
QFont digitsFont(const QString &digits, int pixels)
{
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::Condensed);
    int pixelSize = qRound(pixels * digitsShare);
    font.setPixelSize(pixelSize);
    while (pixelSize > 1 && QFontMetrics(font).tightBoundingRect(digits).width() > pixels) {
        font.setPixelSize(--pixelSize);
    }
    return font;
}

// In device pixels: one at the common tray sizes, two at twice their density.
int haloWidth(int pixels)
{
    return qMax(1, qRound(pixels / 24.0));
}

// WCAG's relative luminance.
qreal luminance(const QColor &colour)
{
    const auto linear = [](qreal channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// White around dark ink, black around light ink: whichever stands further from the tint.
QColor haloColour(const QColor &tint)
{
    return contrastRatio(tint, Qt::white) >= contrastRatio(tint, Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
}

// The glyph alone, `pixels` device pixels square: the bare symbol, or from a count of 1 the
// shrunk symbol with the count.
QImage glyphImage(const QString &symbol, qint64 count, int pixels, const QColor &tint, qreal devicePixelRatio)
{
    if (count < 1)
        return symbolImage(symbol, pixels, tint);

    QImage image = transparentImage(pixels);
    QPainter painter(&image);
    painter.drawImage(0, 0, symbolImage(symbol, qRound(pixels * symbolShare), tint));

    const QString digits = Presenters::trayCount(count);
    const QFont font = digitsFont(digits, pixels);
    const QRect ink = QFontMetrics(font).tightBoundingRect(digits);
    const QPoint origin(pixels - 1 - ink.right(), pixels - 1 - ink.bottom());
    // A clear margin around the digits keeps them apart from the symbol; the halo fills it.
    const int margin = qMax(1, qRound(devicePixelRatio));
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(ink.translated(origin).adjusted(-margin, -margin, margin, margin), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(origin, digits);
    return image;
}

// `glyph` centred in a square `width` pixels larger on each side, every pixel it leaves within
// `width` of its ink filled with `colour`: the halo keeps the ink apart from whatever the tray
// is painted with. A pixel's halo is the strongest ink around it, fading over the pixel past
// `width` so that its rim is smooth.
QImage withHalo(const QImage &glyph, int width, const QColor &colour)
{
    const QImage ink = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int pixels = ink.width() + 2 * width;
    QImage image = transparentImage(pixels);
    const int reach = width + 1;
    const int side = 2 * reach + 1;
    // How much of the halo an ink pixel gives each pixel around it, by their offset.
    QList<qreal> coverageAt(side * side);
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx)
            coverageAt[(dy + reach) * side + dx + reach] = std::clamp(reach - std::hypot(dx, dy), 0.0, 1.0);
    }
    for (int y = 0; y < pixels; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            qreal alpha = 0;
            for (int dy = -reach; dy <= reach && alpha < 1; ++dy) {
                const int inkY = y - width + dy;
                if (inkY < 0 || inkY >= ink.height())
                    continue;
                const auto *inkLine = reinterpret_cast<const QRgb *>(ink.constScanLine(inkY));
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int inkX = x - width + dx;
                    if (inkX < 0 || inkX >= ink.width())
                        continue;
                    const qreal coverage = coverageAt[(dy + reach) * side + dx + reach];
                    alpha = std::max(alpha, coverage * qAlpha(inkLine[inkX]) / 255.0);
                }
            }
            QColor halo = colour;
            halo.setAlphaF(float(alpha));
            line[x] = qPremultiply(halo.rgba());
        }
    }
    QPainter painter(&image);
    painter.drawImage(width, width, ink);
    return image;
}

} // namespace

qreal contrastRatio(const QColor &one, const QColor &other)
{
    const qreal a = luminance(one);
    const qreal b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QImage symbolImage(const QString &name, int size, const QColor &tint, qreal devicePixelRatio)
{
    // Checked first: the renderer would complain about a missing file on stderr.
    const QString path = QStringLiteral(":/ui/icons/%1.svg").arg(name);
    if (!QFile::exists(path))
        return {};
    const int pixels = qRound(size * devicePixelRatio);
    QImage image = transparentImage(pixels);
    QPainter painter(&image);
    QSvgRenderer(path).render(&painter, QRectF(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage trayImage(const QString &symbol, qint64 count, int size, const QColor &tint, qreal devicePixelRatio)
{
    // Drawn in device pixels; the ratio is set at the end.
    const int pixels = qRound(size * devicePixelRatio);
    const int halo = haloWidth(pixels);
    const QImage glyph = glyphImage(symbol, count, pixels - 2 * halo, tint, devicePixelRatio);
    if (glyph.isNull())
        return {};
    QImage image = withHalo(glyph, halo, haloColour(tint));
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
