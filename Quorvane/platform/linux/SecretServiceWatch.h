#pragma once

#include "platform/KeychainWatch.h"

#include <QDBusConnection>

// The Secret Service announces every deleted item on the bus with its collection's
// ItemDeleted signal; the signal only makes the listener look in the store again, so its
// sender needs no trust.
class SecretServiceWatch final : public KeychainWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretServiceWatch)

public:
    explicit SecretServiceWatch(QDBusConnection bus, QObject *parent = nullptr);
};
