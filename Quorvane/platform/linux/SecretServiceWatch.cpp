#include "platform/linux/SecretServiceWatch.h"

SecretServiceWatch::SecretServiceWatch(QDBusConnection bus, QObject *parent)
    : KeychainWatch(parent)
{
    // Any collection: the default one is an alias whose real path the daemon chooses.
    bus.connect(QStringLiteral("org.freedesktop.secrets"), /*path:*/ QString(),
                QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("ItemDeleted"), this,
                SLOT(collectionItemDeleted(QDBusObjectPath)));
}

void SecretServiceWatch::collectionItemDeleted(const QDBusObjectPath &)
{
    Q_EMIT itemsRemoved();
}
