/*
 * Keeps token renewals apart by an exclusive flock on a file whose path the constructor takes.
 * acquire tries for the lock, sleeping between tries without blocking the thread, and returns a
 * FileHold that releases it when destroyed. A hold with descriptor -1 holds no lock.
 */
#include "platform/linux/FileRefreshLock.h"

#include "platform/UserFacingError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <qcoro/qcorotimer.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

using namespace std::chrono_literals;

// A holder redeems one token, which times out after a minute.
constexpr auto longestWait = 90s;
constexpr auto pollInterval = 20ms;

class FileHold final : public RefreshLock::Hold
{
public:
    explicit FileHold(int descriptor)
        : m_descriptor(descriptor)
    {}
    ~FileHold() override
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor); // closing the only descriptor lets go of the lock
    }
    FileHold(const FileHold &) = delete;
    FileHold &operator=(const FileHold &) = delete;

private:
    int m_descriptor;
};

} // namespace

FileRefreshLock::FileRefreshLock(QString path)
    : m_path(std::move(path))
{}

QString FileRefreshLock::defaultPath()
{
    // The temporary folder may be shared between users, so the name there carries the user id:
    // 1000 gives quorvane-refresh-1000.lock.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = runtime.isEmpty() ? QDir::tempPath() : runtime;
    return folder
        + (runtime.isEmpty() ? QStringLiteral("/quorvane-refresh-%1.lock").arg(getuid())
                             : QStringLiteral("/quorvane-refresh.lock"));
}

QCoro::Task<std::unique_ptr<RefreshLock::Hold>> FileRefreshLock::acquire()
{
    // O_NOFOLLOW: in a shared temporary folder, a link planted by someone else is not opened.
    const int descriptor =
        ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        co_return std::make_unique<FileHold>(-1);
    // Owns the descriptor before the loop, so the early return and the throw below close it too.
    auto hold = std::make_unique<FileHold>(descriptor);
    const auto deadline = std::chrono::steady_clock::now() + longestWait;
    // Each acquire opens the file anew, so flock also excludes two holds within one process. An
    // interrupted try counts as a busy one and is repeated after the sleep.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            co_return std::make_unique<FileHold>(-1);
        if (std::chrono::steady_clock::now() >= deadline)
            throw UserFacingError(QStringLiteral("Another Quorvane is still renewing the sign-in. Will retry."));
        co_await QCoro::sleepFor(pollInterval);
    }
    co_return hold;
}
