// The tray item. Its images for every symbol with counts 0, 1 and 12, on light, dark and blue
// trays, written under screenshots/tray/ for a person to look at; the glyph's contrast on each
// of them; and the real icon in an XEmbed tray host (trayer) on the Xvfb display, following a
// store signed in at the demo service.

#include "AutoConsentBrowser.h"
#include "DemoService.h"
#include "FakePlatform.h"
#include "store/StatusStore.h"
#include "ui/SymbolImage.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace {

const QString screenshots = QStringLiteral(QUORVANE_BUILD_DIR "/screenshots/tray/");
const QStringList symbolNames{QStringLiteral("icloud.slash"),
                              QStringLiteral("checkmark.icloud"),
                              QStringLiteral("exclamationmark.icloud"),
                              QStringLiteral("exclamationmark.icloud.fill"),
                              QStringLiteral("xmark.icloud.fill"),
                              QStringLiteral("checkmark.seal.fill"),
                              QStringLiteral("exclamationmark.triangle.fill"),
                              QStringLiteral("info.circle.fill"),
                              QStringLiteral("person.badge.key"),
                              QStringLiteral("wrench.and.screwdriver"),
                              QStringLiteral("arrow.right.circle.fill"),
                              QStringLiteral("arrow.down.circle.fill"),
                              QStringLiteral("arrow.clockwise"),
                              QStringLiteral("safari"),
                              QStringLiteral("gearshape"),
                              QStringLiteral("chevron.down"),
                              QStringLiteral("chevron.right")};
// What the tray shows for each state of the store.
const QStringList traySymbols{QStringLiteral("icloud.slash"), QStringLiteral("checkmark.icloud"),
                              QStringLiteral("exclamationmark.icloud"), QStringLiteral("exclamationmark.icloud.fill"),
                              QStringLiteral("xmark.icloud.fill")};
const QList<int> traySizes{22, 32};
const QList<qint64> counts{0, 1, 12};

// The leftmost drawn column in the bottom rows, below the shrunk symbol, where only the count
// is drawn; the width when nothing is drawn there.
int countLeftEdge(const QImage &image)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    int left = straight.width();
    for (int y = straight.height() - straight.height() / 6; y < straight.height(); ++y) {
        for (int x = 0; x < left; ++x) {
            if (qAlpha(straight.pixel(x, y)) > 0)
                left = x;
        }
    }
    return left;
}

// Trays as desktops paint them: a light one, a dark one (black ink on it is 1.7:1) and a
// saturated blue one.
const QList<std::pair<const char *, QColor>> panels{
    {"light", QColor(0xec, 0xec, 0xec)}, {"dark", QColor(0x33, 0x33, 0x33)}, {"blue", QColor(0x20, 0x50, 0xa0)}};
// The tints of a light and of a dark palette: the app's palette need not match the tray's.
const QList<std::pair<const char *, QColor>> tints{{"black", QColor(Qt::black)}, {"white", QColor(Qt::white)}};

// The pixels drawn opaque in `colour`.
QRegion opaqueIn(const QImage &image, const QColor &colour)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < straight.height(); ++y) {
        for (int x = 0; x < straight.width(); ++x) {
            if (straight.pixel(x, y) == colour.rgba())
                region += QRect(x, y, 1, 1);
        }
    }
    return region;
}

// Every size and count in both tints on every panel, one strip per symbol.
QImage strip(const QString &symbol)
{
    constexpr int labelWidth = 200;
    constexpr int cell = 40;
    QImage image(labelWidth + int(panels.size() * tints.size() * traySizes.size() * counts.size()) * cell, cell,
                 QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawText(QRect(4, 0, labelWidth, cell), Qt::AlignVCenter, symbol);
    int x = labelWidth;
    for (const auto &[panelName, panel] : panels) {
        for (const auto &[tintName, tint] : tints) {
            for (const int size : traySizes) {
                for (const qint64 count : counts) {
                    painter.fillRect(x, 0, cell, cell, panel);
                    painter.drawImage(x + (cell - size) / 2, (cell - size) / 2, trayImage(symbol, count, size, tint));
                    x += cell;
                }
            }
        }
    }
    return image;
}

// WCAG's relative luminance and contrast ratio.
qreal luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const qreal value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

qreal contrast(QRgb one, QRgb other)
{
    const qreal a = luminance(one);
    const qreal b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The glyph's edge as a person sees it on a tray of `panel`: every pixel the icon draws (nearly)
// opaque in the tint and next to one it does not is an edge pixel; it stands out where some
// other pixel within `reach`, as shown on the panel, has at least 3:1 against it, the least
// contrast asked of a graphical object. The edge pixels that do not stand out, with the number
// of edge pixels.
struct Edge
{
    int pixels = 0;
    QList<QPoint> faint;
};

Edge edgeOn(const QImage &icon, const QColor &panel, const QColor &tint, int reach)
{
    QImage straight = icon.convertToFormat(QImage::Format_ARGB32);
    // Compared pixel for pixel, whatever the density it was drawn for.
    straight.setDevicePixelRatio(1);
    QImage shownOnPanel(straight.size(), QImage::Format_ARGB32);
    shownOnPanel.fill(panel);
    QPainter painter(&shownOnPanel);
    painter.drawImage(0, 0, straight);
    painter.end();

    const QRect square = straight.rect();
    const auto ink = [&](QPoint at) {
        const QRgb pixel = straight.pixel(at);
        return qAlpha(pixel) >= 192 && contrast(pixel, tint.rgb()) < 1.5;
    };
    Edge edge;
    for (int y = 0; y < square.height(); ++y) {
        for (int x = 0; x < square.width(); ++x) {
            const QPoint at(x, y);
            if (!ink(at))
                continue;
            const QList<QPoint> next{at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)};
            if (std::all_of(next.begin(), next.end(), [&](QPoint p) { return square.contains(p) && ink(p); }))
                continue;
            ++edge.pixels;
            qreal best = 1;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const QPoint around = at + QPoint(dx, dy);
                    if (square.contains(around))
                        best = std::max(best, contrast(shownOnPanel.pixel(at), shownOnPanel.pixel(around)));
                }
            }
            if (best < 3)
                edge.faint.append(at);
        }
    }
    return edge;
}

QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What the tray icon hands the host at a size.
QImage shown(const QSystemTrayIcon *icon, int size)
{
    return premultiplied(icon->icon().pixmap(QSize(size, size)).toImage());
}

QImage expected(const QString &symbol, qint64 count, int size)
{
    return premultiplied(trayImage(symbol, count, size, QGuiApplication::palette().color(QPalette::WindowText)));
}

// More than one colour: the host drew something over its background.
bool painted(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

QImage grabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// One provider with twelve critical incidents next to a quiet one.
QJsonObject twelveCriticalIncidents()
{
    QJsonArray open;
    QJsonArray active;
    for (int i = 1; i <= 12; ++i) {
        const QString title = QStringLiteral("Region %1 unreachable").arg(i);
        open.append(
            QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("severity"), QStringLiteral("critical")}});
        active.append(QJsonObject{{QStringLiteral("provider"), QStringLiteral("Alder Cloud")},
                                  {QStringLiteral("id"), QString::number(i)},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("severity"), QStringLiteral("critical")}});
    }
    const QJsonArray providers{QJsonObject{{QStringLiteral("key"), QStringLiteral("alder")},
                                           {QStringLiteral("name"), QStringLiteral("Alder Cloud")},
                                           {QStringLiteral("state"), QStringLiteral("incident")},
                                           {QStringLiteral("open"), open}},
                               QJsonObject{{QStringLiteral("key"), QStringLiteral("birch")},
                                           {QStringLiteral("name"), QStringLiteral("Birch Hosting")},
                                           {QStringLiteral("state"), QStringLiteral("operational")},
                                           {QStringLiteral("open"), QJsonArray()}}};
    return QJsonObject{{QStringLiteral("last_run"), QStringLiteral("2025-03-14T09:26:53.589Z")},
                       {QStringLiteral("providers"), providers},
                       {QStringLiteral("active_incidents"), active}};
}

// Where trayer sits: the right half of a strip along the top edge of the display.
QRect hostStrip()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QRect(screen.center().x(), screen.top(), screen.width() / 2, 32);
}

// trayer, a small XEmbed tray host, along the top edge of the display for one test.
class TrayHost final
{
public:
    // In its theme's colour, or painted all over in `bar`.
    explicit TrayHost(const std::optional<QColor> &bar = std::nullopt)
    {
        // Its complaints, if any, explain a failed test.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments{QStringLiteral("--edge"),        QStringLiteral("top"),
                              QStringLiteral("--align"),       QStringLiteral("right"),
                              QStringLiteral("--widthtype"),   QStringLiteral("request"),
                              QStringLiteral("--height"),      QStringLiteral("32"),
                              QStringLiteral("--expand"),      QStringLiteral("true"),
                              QStringLiteral("--SetDockType"), QStringLiteral("true"),
                              QStringLiteral("--transparent")};
        if (bar)
            arguments << QStringLiteral("true") << QStringLiteral("--alpha") << QStringLiteral("0")
                      << QStringLiteral("--tint") << QStringLiteral("0x") + bar->name().mid(1);
        else
            arguments << QStringLiteral("false");
        m_process.start(QStringLiteral("trayer"), arguments);
        m_process.waitForStarted();
    }
    ~TrayHost()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(TrayHost)

    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// The pixels of the icon drawn at `size` that are solid ink: of the symbol, or of the count.
struct InkPixels
{
    QList<QPoint> symbol;
    QList<QPoint> count;
};

InkPixels inkPixels(const QString &symbol, qint64 count, int size, const QColor &ink)
{
    const QImage drawn = trayImage(symbol, count, size, ink).convertToFormat(QImage::Format_ARGB32);
    // The glyph sits inside a one-pixel halo at these sizes, its symbol shrunk to 80 % of it.
    const int glyph = size - 2;
    const QImage alone = symbolImage(symbol, qRound(glyph * 0.8), ink).convertToFormat(QImage::Format_ARGB32);
    InkPixels pixels;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != ink.rgba())
                continue;
            const QPoint inSymbol(x - 1, y - 1);
            const bool symbolInk = alone.rect().contains(inSymbol) && qAlpha(alone.pixel(inSymbol)) > 0;
            (symbolInk ? pixels.symbol : pixels.count).append(QPoint(x, y));
        }
    }
    return pixels;
}

// The least contrast between `bar` and what the screen shows at `points` of `shown`.
qreal leastContrast(const QImage &shown, const QList<QPoint> &points, const QColor &bar)
{
    qreal least = 21;
    for (const QPoint &at : points)
        least = std::min(least, contrast(shown.pixel(at), bar.rgb()));
    return least;
}

} // namespace

class TrayIconTest final : public QObject
{
    Q_OBJECT

private:
    QList<QImage> m_strips;

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(screenshots)); }

    void cleanupTestCase()
    {
        if (m_strips.isEmpty())
            return;
        QImage sheet(m_strips.first().width(), int(m_strips.size()) * m_strips.first().height(), QImage::Format_ARGB32);
        QPainter painter(&sheet);
        for (qsizetype i = 0; i < m_strips.size(); ++i)
            painter.drawImage(0, int(i) * m_strips.first().height(), m_strips.at(i));
        painter.end();
        sheet.save(screenshots + QStringLiteral("all-symbols.png"));
    }

    void trayImageShowsTheCount_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const QString &symbol : symbolNames)
            QTest::newRow(qPrintable(symbol)) << symbol;
    }

    void trayImageShowsTheCount()
    {
        QFETCH(QString, symbol);
        for (const int size : traySizes) {
            const QImage bare = trayImage(symbol, 0, size, Qt::black);
            const QImage one = trayImage(symbol, 1, size, Qt::black);
            const QImage twelve = trayImage(symbol, 12, size, Qt::black);

            QVERIFY(!bare.isNull());
            // At these sizes the halo takes one pixel on each side; the ink is the bare symbol.
            QCOMPARE(opaqueIn(bare, Qt::black),
                     opaqueIn(symbolImage(symbol, size - 2, Qt::black), Qt::black).translated(1, 1));
            QCOMPARE(one.size(), QSize(size, size));
            QCOMPARE(twelve.size(), QSize(size, size));
            QVERIFY(one != bare);
            QVERIFY(twelve != one);
            QVERIFY2(countLeftEdge(twelve) < countLeftEdge(one), "12 is drawn no wider than 1");
            QCOMPARE(trayImage(symbol, 12, size, Qt::black, 2).deviceIndependentSize(), QSizeF(size, size));
        }
        const QImage image = strip(symbol);
        QVERIFY(image.save(screenshots + symbol + QStringLiteral(".png")));
        m_strips.append(image);
    }

    void glyphStandsOutOnEveryPanel_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<QColor>("tint");
        for (const auto &[panelName, panel] : panels) {
            for (const auto &[tintName, tint] : tints)
                QTest::addRow("%s glyph on a %s panel", tintName, panelName) << panel << tint;
        }
    }

    void glyphStandsOutOnEveryPanel()
    {
        QFETCH(QColor, panel);
        QFETCH(QColor, tint);
        for (const QString &symbol : traySymbols) {
            for (const qint64 count : counts) {
                for (const qreal scale : {1, 2}) {
                    const QImage icon = trayImage(symbol, count, 22, tint, scale);
                    const Edge edge = edgeOn(icon, panel, tint, qRound(2 * scale));
                    const QString shown = QStringLiteral("%1 with %2 at %3x").arg(symbol).arg(count).arg(scale);
                    QVERIFY2(edge.pixels > icon.width(), qPrintable(shown + QStringLiteral(" draws next to nothing")));
                    if (!edge.faint.isEmpty())
                        QFAIL(qPrintable(QStringLiteral("%1: %2 of %3 edge pixels are faint, the first at (%4, %5)")
                                             .arg(shown)
                                             .arg(edge.faint.size())
                                             .arg(edge.pixels)
                                             .arg(edge.faint.first().x())
                                             .arg(edge.faint.first().y())));
                }
            }
        }
    }

    void everySymbolLooksDifferent()
    {
        QList<QImage> seen;
        for (const QString &symbol : symbolNames) {
            const QImage image = trayImage(symbol, 0, 22, Qt::black);
            QVERIFY2(!seen.contains(image), qPrintable(symbol + QStringLiteral(" looks like another symbol")));
            seen.append(image);
        }
    }

    void tintFollowsThePalette()
    {
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        TrayIcon tray(&store);
        const auto *icon = tray.findChild<QSystemTrayIcon *>();
        QVERIFY(icon);
        const QPalette original = QGuiApplication::palette();

        QPalette dark = original;
        dark.setColor(QPalette::WindowText, Qt::white);
        QGuiApplication::setPalette(dark);
        const QImage white = premultiplied(trayImage(QStringLiteral("icloud.slash"), 0, 22, Qt::white));
        const QImage afterSwitch = shown(icon, 22);
        QGuiApplication::setPalette(original);

        QCOMPARE(afterSwitch, white);
        QCOMPARE(shown(icon, 22), expected(QStringLiteral("icloud.slash"), 0, 22));
    }

    void iconInTheTrayHostFollowsTheStore()
    {
        TrayHost host;
        QVERIFY2(host.running(), "trayer did not start (Debian package trayer)");
        QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), "trayer took no tray selection", 10'000);

        // Access tokens this short-lived are renewed on every poll, so revoking the refresh
        // token ends the sign-in at the next one.
        DemoService demo({QStringLiteral("--scenario"), QStringLiteral("calm"), QStringLiteral("--token-lifetime"),
                          QStringLiteral("60")});
        QCOMPARE(demo.control(QStringLiteral("status"), twelveCriticalIncidents()), 200);
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"), demo.configJson());
        Platform platform = fake.platform();
        platform.webAuth = std::make_shared<AutoConsentBrowser>();
        StatusStore store(fake.configuration(), platform);
        TrayIcon tray(&store);
        const auto *icon = tray.findChild<QSystemTrayIcon *>();
        QVERIFY(icon);

        tray.show();
        QTRY_VERIFY_WITH_TIMEOUT(hostStrip().contains(icon->geometry()), 10'000);
        QCOMPARE(icon->toolTip(), QStringLiteral("Quorvane"));
        QCOMPARE(shown(icon, 22), expected(QStringLiteral("icloud.slash"), 0, 22));
        const QRect area = icon->geometry();
        QTRY_VERIFY2(painted(grabScreen(area)), "the host shows no icon");
        const QImage signedOutArea = grabScreen(area);

        QCoro::waitFor(store.signIn());
        QVERIFY(store.signedIn());
        QCOMPARE(store.menuBarSymbol(), QStringLiteral("xmark.icloud.fill"));
        QCOMPARE(icon->toolTip(), QStringLiteral("1 of 2 providers reporting incidents · 12 open incidents"));
        for (const int size : traySizes)
            QCOMPARE(shown(icon, size), expected(QStringLiteral("xmark.icloud.fill"), 12, size));

        QTRY_VERIFY(grabScreen(area) != signedOutArea);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshots + QStringLiteral("tray-host.png")));
        QVERIFY(grabScreen(area).scaled(area.size() * 4).save(screenshots + QStringLiteral("tray-host-icon.png")));

        // An expired sign-in keeps the last document: the slashed cloud, still with its count.
        QCOMPARE(demo.control(QStringLiteral("revoke-refresh-tokens")), 200);
        QCoro::waitFor(store.refresh());
        QVERIFY(!store.signedIn());
        QVERIFY(store.status());
        QCOMPARE(icon->toolTip(), QStringLiteral("Quorvane · 12 open incidents"));
        QCOMPARE(shown(icon, 22), expected(QStringLiteral("icloud.slash"), 12, 22));

        store.signOut();
        QCOMPARE(icon->toolTip(), QStringLiteral("Quorvane"));
        QCOMPARE(shown(icon, 22), expected(QStringLiteral("icloud.slash"), 0, 22));
        QTRY_COMPARE(grabScreen(area), signedOutArea);
    }

    // Where the bar's colour can be seen (an X11 tray shows it behind the icon), the glyph and
    // the count are drawn in an ink that reads on it, whatever the app's own palette: the pixels
    // on the screen have the contrast asked of text against the bar.
    void glyphAndCountReadOnTheBar_data()
    {
        QTest::addColumn<QColor>("bar");
        QTest::newRow("light bar") << QColor(0xec, 0xec, 0xec);
        QTest::newRow("dark bar") << QColor(0x30, 0x30, 0x30);
        QTest::newRow("black bar") << QColor(Qt::black);
    }

    void glyphAndCountReadOnTheBar()
    {
        QFETCH(QColor, bar);
        TrayHost host(bar);
        QVERIFY2(host.running(), "trayer did not start (Debian package trayer)");
        QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), "trayer took no tray selection", 10'000);
        // The app's palette is a light theme's: black text.
        QCOMPARE(QGuiApplication::palette().color(QPalette::WindowText), QColor(Qt::black));

        DemoService demo({QStringLiteral("--scenario"), QStringLiteral("calm")});
        QCOMPARE(demo.control(QStringLiteral("status"), twelveCriticalIncidents()), 200);
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"), demo.configJson());
        Platform platform = fake.platform();
        platform.webAuth = std::make_shared<AutoConsentBrowser>();
        StatusStore store(fake.configuration(), platform);
        QCoro::waitFor(store.signIn());
        QVERIFY(store.signedIn());
        TrayIcon tray(&store);
        const auto *icon = tray.findChild<QSystemTrayIcon *>();
        tray.show();
        QTRY_VERIFY_WITH_TIMEOUT(hostStrip().contains(icon->geometry()), 10'000);
        // The icon is drawn square in the middle of the place the tray gives it.
        const QRect place = icon->geometry();
        const int side = std::min(place.width(), place.height());
        const QRect area(place.x() + (place.width() - side) / 2, place.y() + (place.height() - side) / 2, side, side);
        // The bar as the tray paints it, beside the icon.
        const QColor shownBar = grabScreen(QRect(place.left() - 1, place.center().y(), 1, 1)).pixelColor(0, 0);
        QVERIFY(contrast(shownBar.rgb(), bar.rgb()) < 1.1);
        const QColor ink = TrayIcon::inkFor(shownBar, QString(), Qt::black);
        const InkPixels pixels = inkPixels(QStringLiteral("xmark.icloud.fill"), 12, side, ink);
        QVERIFY(pixels.symbol.size() > side);
        QVERIFY(pixels.count.size() > side / 2);

        // The icon shows the ink once the tray has placed it and its bar was seen.
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = grabScreen(area)).pixel(pixels.count.first()) == ink.rgb(), 10'000);
        const QString name = QStringLiteral("bar-%1").arg(bar.name().mid(1));
        QVERIFY(grabScreen(hostStrip()).save(screenshots + name + QStringLiteral(".png")));
        QVERIFY(shown.scaled(shown.size() * 4).save(screenshots + name + QStringLiteral("-icon.png")));
        QVERIFY2(leastContrast(shown, pixels.symbol, shownBar) >= 4.5, "the symbol is faint on the bar");
        QVERIFY2(leastContrast(shown, pixels.count, shownBar) >= 4.5, "the count is faint on the bar");
    }

    // Where nothing can be seen of the bar, the desktop decides: some draw it dark whatever the
    // colour scheme, the others in their theme's colours, as the palette is.
    void inkWithoutASeenBar_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QColor>("paletteText");
        QTest::addColumn<QColor>("ink");
        const QColor dark(0x20, 0x20, 0x20);
        QTest::newRow("GNOME, light scheme") << "GNOME" << dark << QColor(Qt::white);
        QTest::newRow("GNOME, dark scheme") << "GNOME" << QColor(Qt::white) << QColor(Qt::white);
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << dark << QColor(Qt::white);
        QTest::newRow("GNOME Classic: a light bar") << "GNOME-Classic:GNOME" << dark << dark;
        QTest::newRow("sway") << "sway" << dark << QColor(Qt::white);
        QTest::newRow("Plasma follows its scheme") << "KDE" << dark << dark;
        QTest::newRow("XFCE: its panel is dark, its apps light") << "XFCE" << dark << QColor(Qt::white);
        QTest::newRow("unknown") << "" << dark << dark;
    }

    void inkWithoutASeenBar()
    {
        QFETCH(QString, desktop);
        QFETCH(QColor, paletteText);
        QFETCH(QColor, ink);
        QCOMPARE(TrayIcon::inkFor(std::nullopt, desktop, paletteText), ink);
    }

    // A bar that is seen wins over the desktop's name; the palette's text stays where it reads.
    void inkOnASeenBar_data()
    {
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<QColor>("paletteText");
        QTest::addColumn<QColor>("ink");
        const QColor grey(0x60, 0x60, 0x60);
        QTest::newRow("dark text on a light bar")
            << QColor(0xec, 0xec, 0xec) << QColor(0x20, 0x20, 0x20) << QColor(0x20, 0x20, 0x20);
        QTest::newRow("dark text on a dark bar")
            << QColor(0x30, 0x30, 0x30) << QColor(0x20, 0x20, 0x20) << QColor(Qt::white);
        QTest::newRow("light text on a light bar")
            << QColor(0xf0, 0xf0, 0xf0) << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("grey text on a blue bar") << QColor(0x20, 0x50, 0xa0) << grey << QColor(Qt::white);
    }

    void inkOnASeenBar()
    {
        QFETCH(QColor, bar);
        QFETCH(QColor, paletteText);
        QFETCH(QColor, ink);
        QCOMPARE(TrayIcon::inkFor(bar, QStringLiteral("GNOME"), paletteText), ink);
    }

    void leftClickReportsTheIconsPlace()
    {
        TrayHost host;
        QVERIFY2(host.running(), "trayer did not start (Debian package trayer)");
        QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), "trayer took no tray selection", 10'000);
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        TrayIcon tray(&store);
        const auto *icon = tray.findChild<QSystemTrayIcon *>();
        QSignalSpy clicked(&tray, &TrayIcon::clicked);
        tray.show();
        QTRY_VERIFY_WITH_TIMEOUT(hostStrip().contains(icon->geometry()), 10'000);
        QWidget *target = QApplication::widgetAt(icon->geometry().center());
        QVERIFY(target);

        QTest::mouseClick(target, Qt::RightButton);
        QTest::mouseClick(target, Qt::MiddleButton);
        QCOMPARE(clicked.count(), 0);

        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toRect(), icon->geometry());
    }

    // An X11 tray shows the icon's own menu on a right click, by the icon, and asks nothing more.
    void rightClickShowsTheMenu()
    {
        TrayHost host;
        QVERIFY2(host.running(), "trayer did not start (Debian package trayer)");
        QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), "trayer took no tray selection", 10'000);
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        TrayIcon tray(&store);
        QMenu menu;
        menu.addAction(QStringLiteral("Quit Quorvane"));
        tray.setMenu(&menu);
        const auto *icon = tray.findChild<QSystemTrayIcon *>();
        QSignalSpy asked(&tray, &TrayIcon::contextMenuRequested);
        tray.show();
        QTRY_VERIFY_WITH_TIMEOUT(hostStrip().contains(icon->geometry()), 10'000);
        QWidget *target = QApplication::widgetAt(icon->geometry().center());
        QVERIFY(target);

        QTest::mouseClick(target, Qt::RightButton);
        QTRY_VERIFY(menu.isVisible());
        QVERIFY(menu.geometry().intersects(icon->geometry().adjusted(-2, -2, 2, 2)));
        QCOMPARE(asked.count(), 0);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshots + QStringLiteral("tray-menu.png")));
        menu.close();
    }
};

QTEST_MAIN(TrayIconTest)
#include "tst_tray_icon.moc"
