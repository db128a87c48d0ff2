#include "ui/QuorvaneApp.h"

#include "cli/DiagnosticsCommand.h"
#include "cli/StatusCommand.h"
#include "store/PollSchedule.h"
#include "ui/GearMenu.h"

#include <QJsonDocument>
#include <qcoro/qcorosignal.h>

namespace {

// The state as one compact JSON document, what `quorvane status --json` prints.
QString stateDocument(const StatusStore &store)
{
    return QString::fromUtf8(QJsonDocument(StatusCommand::json(store)).toJson(QJsonDocument::Compact));
}

} // namespace

QuorvaneApp::QuorvaneApp(const Platform &platform, const std::optional<QString> &panelModule, QObject *parent)
    : QObject(parent)
    , m_shell(platform.shell)
    , m_colorScheme(m_shell->colorScheme())
    , m_palette(m_colorScheme.get())
    , m_store(Configuration::read(*platform.bundle), platform)
    , m_systemTray(m_shell->tray())
    , m_panel(&m_store, *m_shell, panelModule.value_or(PanelModule::inBundle(platform.bundle->location())))
{
    // Without its module the panel can't show; the desktop's notification says why.
    connect(&m_panel, &PanelController::unavailable, this,
            [notifications = platform.notifications](const QString &reason) {
                notifications->post(Notification{QStringLiteral("panel-unavailable"), QStringLiteral("Quorvane"),
                                                 reason, QString(), QVariantMap()});
            });
    connect(platform.notifications.get(), &NotificationCenter::clicked, this, &QuorvaneApp::notificationClicked);
    // The document a refresh replaced is freed by now, and so is what those who follow the store
    // built from it in their turn of the event loop: the heap's free pages go back to the system.
    connect(
        &m_store, &StatusStore::refreshed, this, [this] { m_shell->trimHeap(); }, Qt::QueuedConnection);
    connect(m_systemTray.get(), &SystemTray::trayHostAppeared, this, &QuorvaneApp::showTrayIcon);
    if (m_systemTray->isReady())
        showTrayIcon();
}

void QuorvaneApp::showTrayIcon()
{
    // Once made, the icon stays: Qt registers it again with a tray host that restarts.
    if (m_tray)
        return;
    m_tray = std::make_unique<TrayIcon>(&m_store);
    m_tray->setMenu(m_panel.gearMenu()->trayMenu());
    connect(m_tray.get(), &TrayIcon::clicked, &m_panel, &PanelController::toggle);
    connect(m_tray.get(), &TrayIcon::contextMenuRequested, &m_panel, &PanelController::popUpGearMenu);
    m_tray->show();
}

void QuorvaneApp::serve(SingleInstance &instance)
{
    m_instance = &instance;
    connect(&instance, &SingleInstance::showPanelRequested, &m_panel, &PanelController::open);
    m_announced = stateDocument(m_store);
    instance.share({[this] { return stateDocument(m_store); },
                    [this] { return DiagnosticsCommand::text(m_store, *m_shell); },
                    [this] { return refreshOnRequest(); }});
    // Once per burst of changes, and only when the document changed: the same changes
    // `status --watch` prints on.
    m_announce.setSingleShot(true);
    connect(&m_announce, &QTimer::timeout, this, &QuorvaneApp::announceState);
    StatusCommand::startOnChanges(m_store, m_announce);
}

void QuorvaneApp::announceState()
{
    const QString state = stateDocument(m_store);
    if (!m_instance || state == m_announced)
        return;
    m_announced = state;
    m_instance->announce(state);
}

QCoro::Task<> QuorvaneApp::refreshOnRequest()
{
    // A poll under way serves the caller. Otherwise the rule of opening the panel: only data
    // over two minutes old is polled again, so no one can add load on the service at will.
    if (m_store.busy())
        co_await qCoro(&m_store, &StatusStore::refreshed);
    else if (m_store.signedIn() && PollSchedule::stale(m_store.lastFetch(), QDateTime::currentDateTimeUtc()))
        co_await m_store.refresh();
}

void QuorvaneApp::notificationClicked(const QVariantMap &userInfo)
{
    // The store opens the page of a notification that names one; the others are about the app
    // itself, so the click shows the app.
    if (!userInfo.contains(QStringLiteral("url")))
        m_panel.open();
}
