#include "platform/linux/SecretServiceWatch.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

} // namespace

SecretServiceWatch::SecretServiceWatch(QDBusConnection bus, QObject *parent)
    : KeychainWatch(parent)
    , m_bus(std::move(bus))
{
    // Every collection's signal arrives here; the default collection is an alias whose real path
    // the daemon chooses, so it is asked for rather than assumed.
    m_bus.connect(secretService, /*path:*/ QString(), QStringLiteral("org.freedesktop.Secret.Collection"),
                  QStringLiteral("ItemDeleted"), this, SLOT(collectionItemDeleted(QDBusMessage)));
    findDefaultCollection();
}

void SecretServiceWatch::findDefaultCollection()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(secretService, QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    call.setArguments({QStringLiteral("default")});
    // Asked without waiting: the daemon may start on demand, and start-up must not wait for it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isValid() && reply.value().path() != QLatin1String("/"))
            m_defaultCollection = reply.value().path();
        watcher->deleteLater();
    });
}

void SecretServiceWatch::collectionItemDeleted(const QDBusMessage &signal)
{
    if (m_defaultCollection.isEmpty()) {
        // Not known yet (the service was not running at start): this deletion is let through,
        // and the next ones are judged by the answer.
        findDefaultCollection();
        Q_EMIT itemsRemoved();
        return;
    }
    if (signal.path() == m_defaultCollection)
        Q_EMIT itemsRemoved();
}
