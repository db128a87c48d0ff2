#include "platform/linux/StatusNotifierWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that doesn't answer soon is taken for one without a host until it announces one.
constexpr int askTimeoutMs = 5'000;

} // namespace

StatusNotifierWatch::StatusNotifierWatch(const QDBusConnection &bus, bool xembedTrays, QObject *parent)
    : SystemTray(parent)
    , m_bus(bus)
    , m_watcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration)
    , m_xembedTrays(xembedTrays)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { askForHost(); });
    m_bus.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(watcherHostRegistered()));
    askForHost();
}

QCoro::Task<> StatusNotifierWatch::askForHost()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QPointer<StatusNotifierWatch> self(this);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, askTimeoutMs);
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return;
    if (reply.arguments().first().value<QDBusVariant>().variant().toBool())
        watcherHostRegistered();
}

void StatusNotifierWatch::watcherHostRegistered()
{
    m_hostFound = true;
    Q_EMIT trayHostAppeared();
}
