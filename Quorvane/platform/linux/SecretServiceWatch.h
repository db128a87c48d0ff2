#pragma once

#include "platform/KeychainWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

// The Secret Service announces every deleted item on the bus with its collection's
// ItemDeleted signal; the signal only makes the listener look in the store again, so its
// sender needs no trust. Only the collection that holds our items counts (the default one):
// deletions in any other are another program's business.
class SecretServiceWatch final : public KeychainWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretServiceWatch)

public:
    explicit SecretServiceWatch(QDBusConnection bus, QObject *parent = nullptr);

private Q_SLOTS:
    void collectionItemDeleted(const QDBusMessage &signal);

private:
    void findDefaultCollection();

    QDBusConnection m_bus;
    QString m_defaultCollection; // its object path, once the service has told it
};
