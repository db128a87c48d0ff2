#include "ui/TrayIcon.h"

#include "store/StatusStore.h"
#include "store/Summaries.h"
#include "ui/Presenters.h"
#include "ui/SymbolImage.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace {

// What a host that takes the image over D-Bus is offered, and draws from: the common tray sizes,
// so that it never scales the digits. They are drawn only when a host reads them.
const QList<QSize> offeredSizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}};

// The least contrast asked of text, which the count is.
constexpr qreal textContrast = 4.5;

// How often, and how far apart, the bar behind a newly shown icon is looked at: an X11 tray
// embeds and places the icon some moments after it is shown.
constexpr int barLooks = 20;
constexpr int barLookIntervalMs = 250;

// The tray icon in one state, drawn when and as large as the tray asks. Nothing is drawn ahead
// and nothing kept: a QIcon of pixmaps would leave each state's images in the pixmap cache.
class GlyphEngine final : public QIconEngine
{
public:
    GlyphEngine(QString symbol, qint64 count, QColor ink)
        : m_symbol(std::move(symbol))
        , m_count(count)
        , m_ink(std::move(ink))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        const QImage image = trayImage(m_symbol, m_count, side, m_ink, painter->device()->devicePixelRatioF());
        painter->drawImage(
            QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side), image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(trayImage(m_symbol, m_count, std::min(size.width(), size.height()), m_ink));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return offeredSizes; }
    QIconEngine *clone() const override { return new GlyphEngine(m_symbol, m_count, m_ink); }
    QString key() const override { return QStringLiteral("quorvane-tray"); }

private:
    QString m_symbol;
    qint64 m_count;
    QColor m_ink;
};

// Whether the desktop's own tray bar is dark whatever its colour scheme: GNOME Shell's top bar
// (not in its classic mode), the bars of sway, and XFCE's panel, which asks for its theme's dark
// variant unless the user turns that off, while Qt apps keep the light one.
bool darkBarDesktop(const QString &desktop)
{
    const QStringList names = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const auto named = [&](const char *name) { return names.contains(QLatin1String(name), Qt::CaseInsensitive); };
    return (named("GNOME") && !named("GNOME-Classic")) || named("sway") || named("XFCE");
}

} // namespace

QRect TrayIcon::clickedAt(const QRect &geometry, const QPoint &cursor)
{
    return geometry.isEmpty() ? QRect(cursor, QSize(1, 1)) : geometry;
}

QColor TrayIcon::inkFor(const std::optional<QColor> &bar, const QString &desktop, const QColor &paletteText)
{
    if (bar) {
        if (contrastRatio(paletteText, *bar) >= textContrast)
            return paletteText;
        return contrastRatio(Qt::white, *bar) >= contrastRatio(Qt::black, *bar) ? QColor(Qt::white) : QColor(Qt::black);
    }
    if (darkBarDesktop(desktop))
        return Qt::white;
    return paletteText;
}

TrayIcon::TrayIcon(StatusStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT clicked(clickedAt(m_icon->geometry(), QCursor::pos()));
        // An X11 tray, where the icon has a place, pops the menu up itself; a host of
        // StatusNotifierItem that calls ContextMenu rather than showing the exported menu
        // leaves it to us.
        else if (reason == QSystemTrayIcon::Context && m_icon->geometry().isEmpty())
            Q_EMIT contextMenuRequested(QCursor::pos());
    });
    connect(m_store, &StatusStore::statusChanged, this, &TrayIcon::update);
    connect(m_store, &StatusStore::signedInChanged, this, &TrayIcon::update);
    // A switch between light and dark desktop themes changes the ink.
    qApp->installEventFilter(this);
    m_barLookout.setInterval(barLookIntervalMs);
    connect(&m_barLookout, &QTimer::timeout, this, &TrayIcon::lookAtTheBar);
    update();
}

void TrayIcon::setMenu(QMenu *menu)
{
    m_icon->setContextMenu(menu);
}

void TrayIcon::show()
{
    m_icon->show();
    m_looksLeft = barLooks;
    m_barLookout.start();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void TrayIcon::lookAtTheBar()
{
    if (--m_looksLeft <= 0)
        m_barLookout.stop();
    // Only an X11 tray has a place on the screen, with the bar showing through the icon where
    // it draws nothing.
    const QRect area = m_icon->geometry();
    QScreen *screen = area.isEmpty() ? nullptr : QGuiApplication::screenAt(area.center());
    if (!screen)
        return;
    m_barLookout.stop();
    const QImage shown = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // Drawn square in the middle of its place, as GlyphEngine::paint does.
    const int side = std::min(area.width(), area.height());
    const QPoint offset((area.width() - side) / 2, (area.height() - side) / 2);
    const QImage drawn = trayImage(m_symbol, m_count, side, m_ink).convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> seen;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint inDrawn = QPoint(x, y) - offset;
            if (!drawn.rect().contains(inDrawn) || qAlpha(drawn.pixel(inDrawn)) == 0)
                ++seen[shown.pixel(x, y) | 0xff000000];
        }
    }
    if (seen.isEmpty())
        return;
    const auto most = std::max_element(seen.constKeyValueBegin(), seen.constKeyValueEnd(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    m_bar = QColor::fromRgb(most->first);
    update();
}

void TrayIcon::update()
{
    const Summaries::Summary summary = Summaries::Summary::of(m_store->status(), m_store->signedIn());
    m_icon->setToolTip(Presenters::trayToolTip(summary));
    const QColor ink = inkFor(m_bar, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                              QGuiApplication::palette().color(QPalette::WindowText));
    if (summary.menuBarSymbol == m_symbol && summary.openCount == m_count && ink == m_ink)
        return;
    m_symbol = summary.menuBarSymbol;
    m_count = summary.openCount;
    m_ink = ink;
    m_icon->setIcon(QIcon(new GlyphEngine(m_symbol, m_count, m_ink)));
}
