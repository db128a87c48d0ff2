// Our symbol set: one SVG for every name the store and the panel use, rendered at any size and
// device pixel ratio, every drawn pixel in the caller's tint.

#include "ui/SymbolImage.h"

#include <QTest>

namespace {

// Alpha of every pixel; the colour of the drawn ones.
struct Ink
{
    // Counts every pixel that is not fully transparent, including the faint ones on smoothed
    // edges.
    int drawn = 0;
    int transparent = 0;
    QSet<QRgb> colours;
};

// Converts to straight alpha before reading. In a premultiplied image a half-transparent red pixel
// would read as about 800000 instead of ff0000, and smoothed edges would look like extra colours.
Ink inkOf(const QImage &image)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < straight.height(); ++y) {
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb pixel = straight.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                ++ink.transparent;
            } else {
                ++ink.drawn;
                // The alpha is masked off, so pixels that differ only in opacity count as one
                // colour.
                ink.colours.insert(pixel & RGB_MASK);
            }
        }
    }
    return ink;
}

} // namespace

class SymbolImageTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySymbolIsDrawnInTheTint_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"icloud.slash", "checkmark.icloud", "exclamationmark.icloud", "exclamationmark.icloud.fill",
              "xmark.icloud.fill", "checkmark.seal.fill", "exclamationmark.triangle.fill", "info.circle.fill",
              "person.badge.key", "wrench.and.screwdriver", "arrow.right.circle.fill", "arrow.down.circle.fill",
              "arrow.clockwise", "safari", "gearshape", "chevron.down", "chevron.right"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Two tints are tried so that a colour fixed in a drawing cannot pass for both. Of the 576
    // pixels, more than 24 must be drawn and more than 144 left clear.
    void everySymbolIsDrawnInTheTint()
    {
        QFETCH(QString, name);
        for (const QColor &tint : {QColor(Qt::red), QColor(Qt::white)}) {
            const QImage image = symbolImage(name, 24, tint);
            QCOMPARE(image.size(), QSize(24, 24));
            const Ink ink = inkOf(image);
            QVERIFY2(ink.drawn > 24, "the symbol draws next to nothing");
            QVERIFY2(ink.transparent > 24 * 24 / 4, "the symbol covers its square");
            // Comparing whole sets means a single drawn pixel of another colour fails the test.
            QCOMPARE(ink.colours, QSet<QRgb>{tint.rgb() & RGB_MASK});
        }
    }

    void devicePixelRatioDrawsMorePixels()
    {
        const QImage sharp = symbolImage(QStringLiteral("gearshape"), 22, Qt::black, 2);
        QCOMPARE(sharp.size(), QSize(44, 44));
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(22, 22));
        QImage pixels = sharp;
        // Changes only how the image is interpreted, not its pixels, so that it can be compared
        // with one rendered directly at 44.
        pixels.setDevicePixelRatio(1);
        QCOMPARE(pixels, symbolImage(QStringLiteral("gearshape"), 44, Qt::black));
    }

    void unknownNameHasNoImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("not a symbol of ours") << QStringLiteral("cloud.rain");
        QTest::newRow("empty") << QString();
    }

    // An unknown name yields a null image, not a blank one of the requested size, so callers can
    // tell the two apart.
    void unknownNameHasNoImage()
    {
        QFETCH(QString, name);
        QVERIFY(symbolImage(name, 24, Qt::black).isNull());
    }
};

QTEST_MAIN(SymbolImageTest)
#include "tst_symbol_image.moc"
