#include "ui/TrayIcon.h"

#include "store/StatusStore.h"
#include "store/Summaries.h"
#include "ui/Presenters.h"
#include "ui/SymbolImage.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

namespace {

// Drawn for each common tray size so the host never scales the digits.
constexpr int iconSizes[] = {16, 22, 24, 32, 44, 48, 64};

} // namespace

QRect TrayIcon::clickedAt(const QRect &geometry, const QPoint &cursor)
{
    return geometry.isEmpty() ? QRect(cursor, QSize(1, 1)) : geometry;
}

TrayIcon::TrayIcon(StatusStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT clicked(clickedAt(m_icon->geometry(), QCursor::pos()));
        // Hosts ask for the context menu this way when the icon exports no menu of its own;
        // exporting the gear menu would make it, and the panel's model, at start-up.
        else if (reason == QSystemTrayIcon::Context)
            Q_EMIT contextMenuRequested(QCursor::pos());
    });
    connect(m_store, &StatusStore::statusChanged, this, &TrayIcon::update);
    connect(m_store, &StatusStore::signedInChanged, this, &TrayIcon::update);
    // A switch between light and dark desktop themes changes the tint.
    qApp->installEventFilter(this);
    update();
}

void TrayIcon::show()
{
    m_icon->show();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void TrayIcon::update()
{
    const Summaries::Summary summary = Summaries::Summary::of(m_store->status(), m_store->signedIn());
    m_icon->setToolTip(Presenters::trayToolTip(summary));
    const QColor tint = QGuiApplication::palette().color(QPalette::WindowText);
    if (summary.menuBarSymbol == m_symbol && summary.openCount == m_count && tint == m_tint)
        return;
    m_symbol = summary.menuBarSymbol;
    m_count = summary.openCount;
    m_tint = tint;
    QIcon icon;
    for (const int size : iconSizes)
        icon.addPixmap(QPixmap::fromImage(trayImage(m_symbol, m_count, size, m_tint)));
    m_icon->setIcon(icon);
}
