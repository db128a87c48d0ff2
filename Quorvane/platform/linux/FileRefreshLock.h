#pragma once

#include "platform/RefreshLock.h"

#include <QString>

// The refresh lock as an advisory lock (flock) on a file in the user's runtime folder. The
// kernel lets go of it when the holding process ends, however it ends, so no stale lock is
// left behind.
class FileRefreshLock final : public RefreshLock
{
public:
    // The lock file; by default "quorvane-refresh.lock" in $XDG_RUNTIME_DIR, else in the
    // temporary folder.
    explicit FileRefreshLock(QString path = defaultPath());

    // Throws UserFacingError when another process holds the lock for longer than a token
    // request may take. Where no lock file can be opened, the refresh goes on unlocked.
    QCoro::Task<std::unique_ptr<Hold>> acquire() override;

    [[nodiscard]] static QString defaultPath();

private:
    QString m_path;
};
