#include "platform/linux/SessionBusInstance.h"

#include "BuildSettings.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString serviceName = QLatin1String(BuildSettings::identifier);
const QString objectPath = QStringLiteral("/app/quorvane/Quorvane");
const QString interfaceName = QLatin1String(BuildSettings::identifier);
constexpr int showPanelTimeoutMs = 5'000;
// The app answers from its event loop; the diagnostics ask the desktop's services first.
constexpr int askTimeoutMs = 15'000;
// A poll takes at most a minute for each of the token, the account and the status.
constexpr int refreshTimeoutMs = 200'000;
// Twice the status document's bound: the state is that document, shaped for the panel.
constexpr qsizetype textBound = 64 * 1024 * 1024;

} // namespace

SessionBusInstance::SessionBusInstance(const QDBusConnection &bus, QObject *parent)
    : SingleInstance(parent)
    , m_bus(bus)
{}

bool SessionBusInstance::claim()
{
    QDBusConnectionInterface *busInterface = m_bus.interface();
    if (!m_bus.isConnected() || !busInterface)
        return true;
    // The object goes first, so a launch that finds the name finds the object too.
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return true;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = busInterface->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // A bus that answers nothing sensible can't tell of another instance either.
    if (!owned.isValid() || owned.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    m_bus.unregisterObject(objectPath);

    const QDBusMessage showPanel =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("ShowPanel"));
    m_bus.call(showPanel, QDBus::Block, showPanelTimeoutMs);
    return false;
}

void SessionBusInstance::share(Shared shared)
{
    m_shared = std::move(shared);
    for (const QDBusMessage &call : std::exchange(m_waiting, {}))
        answer(call);
}

void SessionBusInstance::announce(const QString &state)
{
    // Sent by hand: exporting a Qt signal would give this object a child that relays signals.
    QDBusMessage changed = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("StateChanged"));
    changed << state;
    m_bus.send(changed);
}

void SessionBusInstance::ShowPanel()
{
    Q_EMIT showPanelRequested();
}

QString SessionBusInstance::GetState()
{
    setDelayedReply(true);
    answer(message());
    return {};
}

QString SessionBusInstance::GetDiagnostics()
{
    setDelayedReply(true);
    answer(message());
    return {};
}

void SessionBusInstance::Refresh()
{
    setDelayedReply(true);
    answer(message());
}

void SessionBusInstance::answer(const QDBusMessage &call)
{
    if (!m_shared) {
        m_waiting.append(call);
        return;
    }
    const QString method = call.member();
    if (method == QLatin1String("GetState"))
        m_bus.send(call.createReply(m_shared->state()));
    else if (method == QLatin1String("GetDiagnostics"))
        m_bus.send(call.createReply(m_shared->diagnostics()));
    else
        refreshFor(call);
}

QCoro::Task<> SessionBusInstance::refreshFor(QDBusMessage call)
{
    const QPointer<SessionBusInstance> self(this);
    co_await m_shared->refresh();
    if (self)
        m_bus.send(call.createReply());
}

SessionBusRunningInstance::SessionBusRunningInstance(const QDBusConnection &bus, QObject *parent)
    : RunningInstance(parent)
    , m_bus(bus)
    , m_watcher(serviceName, bus,
                QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration)
{
    // Matched on the name, not on a sender found once: a signal from anyone but the name's
    // owner of the moment never arrives.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("StateChanged"), this,
                  SLOT(instanceStateChanged(QString)));
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &RunningInstance::started);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &RunningInstance::ended);
}

QCoro::Task<std::optional<QString>> SessionBusRunningInstance::state()
{
    return askForText(QStringLiteral("GetState"));
}

QCoro::Task<std::optional<QString>> SessionBusRunningInstance::diagnostics()
{
    return askForText(QStringLiteral("GetDiagnostics"));
}

QCoro::Task<bool> SessionBusRunningInstance::refresh()
{
    if (!m_bus.isConnected())
        co_return false;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Refresh"));
    const QDBusMessage reply = co_await m_bus.asyncCall(call, refreshTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<std::optional<QString>> SessionBusRunningInstance::askForText(QString method)
{
    if (!m_bus.isConnected())
        co_return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, askTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.arguments().first().typeId() != QMetaType::QString)
        co_return std::nullopt;
    QString text = reply.arguments().first().toString();
    if (text.size() > textBound)
        co_return std::nullopt;
    co_return text;
}

void SessionBusRunningInstance::instanceStateChanged(const QString &state)
{
    if (state.size() <= textBound)
        Q_EMIT stateChanged(state);
}
