#pragma once

#include "platform/Workspace.h"

#include <QDBusConnection>

// Sleep and wake from logind's PrepareForSleep signal; addresses open in the user's default
// handler.
class LogindWorkspace final : public Workspace
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindWorkspace)

public:
    explicit LogindWorkspace(const QDBusConnection &bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    void open(const QUrl &address) override;

private Q_SLOTS:
    void logindPrepareForSleep(bool start);
};
