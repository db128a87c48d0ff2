#pragma once

#include "platform/Platform.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// One downloadable release of Quorvane.
struct Release
{
    QString version;
    std::optional<qint64> size;
    QString sha256;
    QString url;
    std::optional<QString> notes;
};

// What the updater is doing now.
struct Phase
{
    enum class Kind { idle, checking, downloading, installing, failed };
    Kind kind = Kind::idle;
    QString message; // only for failed

    friend bool operator==(const Phase &, const Phase &) = default;
};

// The self-update controller, owned by the store. Checks the service for a newer release 30 s
// after start-up and hourly, by the wall clock (only when the last success is old enough), and
// on request, and announces each new version once.
class Updater final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)

public:
    Updater(std::optional<QString> baseURL, Platform platform, QObject *parent = nullptr);

    [[nodiscard]] const std::optional<Release> &available() const { return m_available; }
    [[nodiscard]] const Phase &phase() const { return m_phase; }
    [[nodiscard]] QString currentVersion() const { return m_currentVersion; }
    [[nodiscard]] bool busy() const;
    // Whether this copy may replace itself: it needs a signing team of its own (a build without a
    // release anchor has none, so its install opens the download in the browser instead) and a
    // folder around the bundle that the user can write. The folder is looked at on every read.
    [[nodiscard]] bool canSelfUpdate() const;

    // Whether a check posts the notice of a new version (once per version). Only a process that
    // stays to see it sent, the tray app, does.
    enum class Announce { once, never };
    QCoro::Task<> check(bool manual, Announce announce = Announce::once);
    // What a successful install does last: start the new version and quit (the tray app), or
    // leave the process to its caller (the command line, which reports and exits).
    enum class AfterInstall { relaunch, keepRunning };
    // Replaces the installed bundle with the available release; see UpdaterInstall.cpp.
    QCoro::Task<> install(AfterInstall after = AfterInstall::relaunch);
    // The panel sets idle to dismiss a failure.
    void setPhase(Phase phase);

    // Component-wise numeric comparison of dotted versions.
    [[nodiscard]] static bool isNewer(const QString &candidate, const QString &reference);
    // Throws UpdateError unless the bundle at appPath is signed by the given team of the release
    // anchor and carries the given identifier.
    static void verifySignature(const CodeSigning &signing, const QString &appPath, const QString &bundleID,
                                const QString &teamID);

    // Runs a tool with no shell in between and returns its output, standard output and error
    // interleaved, decoded as UTF-8 (invalid bytes become U+FFFD). `input` is its standard input.
    // Blocks until the tool has exited. Throws UpdateError with the platform's text when the tool
    // cannot start, and "<tool> failed: <its first 200 characters>" when it exits non-zero or by
    // a signal.
    static QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {});
    // The same with standard input written as it is made: `input` gives the next piece, and an
    // empty one at the end. Should `input` throw, the tool is stopped and the error passes on.
    static QString run(const QString &program, const QStringList &arguments, const std::function<QByteArray()> &input);
    // Starts the bundle's bin/quorvane --version as a stranger to this session would: a clean
    // environment (no session bus, display, proxy or library path), no input, `workingDirectory`
    // as its home and folder; waits at most 10 s. Throws UpdateError unless it answers
    // "quorvane <version>".
    static void checkStarts(const QString &bundlePath, const QString &version, const QString &workingDirectory);
    // Starts a shell that waits for this process to end and then starts the bundle's
    // bin/quorvane, and quits the application. The bundle's path reaches the shell only as $0.
    static void relaunch(const QString &bundlePath);

Q_SIGNALS:
    void availableChanged();
    void phaseChanged();

private:
    // The running bundle's signing team; nothing when it cannot be read.
    [[nodiscard]] static std::optional<QString> ownTeamID(const CodeSigning &signing);
    QCoro::Task<> checkIfDue(qint64 minAgeSeconds);
    void checksDue();
    void armTimer();
    void notifyOnce(const QString &version);
    [[nodiscard]] QUrl serviceAddress(const QString &path) const;
    void setAvailable(std::optional<Release> release);

    Platform m_platform;
    std::optional<Release> m_available;
    Phase m_phase;
    std::optional<QDateTime> m_lastCheck;
    QString m_currentVersion;
    std::optional<QUrl> m_baseURL;
    QTimer m_timer;
    std::optional<QDateTime> m_startupDue;
    QDateTime m_hourlyDue;
    std::optional<QString> m_teamID;
};
