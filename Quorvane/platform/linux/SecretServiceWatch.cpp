#include "platform/linux/SecretServiceWatch.h"

SecretServiceWatch::SecretServiceWatch(QDBusConnection bus, QObject *parent)
    : KeychainWatch(parent)
{
    // Any collection: the default one is an alias whose real path the daemon chooses. The
    // deleted item's path is not needed, so the signal connects to the signal directly.
    bus.connect(QStringLiteral("org.freedesktop.secrets"), /*path:*/ QString(),
                QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("ItemDeleted"), this,
                SIGNAL(itemsRemoved()));
}
