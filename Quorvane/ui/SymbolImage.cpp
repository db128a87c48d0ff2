#include "ui/SymbolImage.h"

#include "ui/Presenters.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QSvgRenderer>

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

} // namespace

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
    if (count < 1)
        return symbolImage(symbol, size, tint, devicePixelRatio);

    // Drawn in device pixels; the ratio is set at the end.
    const int pixels = qRound(size * devicePixelRatio);
    QImage image = transparentImage(pixels);
    QPainter painter(&image);
    painter.drawImage(0, 0, symbolImage(symbol, qRound(pixels * symbolShare), tint));

    const QString digits = Presenters::trayCount(count);
    const QFont font = digitsFont(digits, pixels);
    const QRect ink = QFontMetrics(font).tightBoundingRect(digits);
    const QPoint origin(pixels - 1 - ink.right(), pixels - 1 - ink.bottom());
    // A clear margin around the digits keeps them apart from the symbol.
    const int margin = qMax(1, qRound(devicePixelRatio));
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(ink.translated(origin).adjusted(-margin, -margin, margin, margin), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(origin, digits);
    painter.end();

    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
