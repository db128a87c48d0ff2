/*
 * Prints a plain-text report of the app's state and ends with status 0. The steps first ask a
 * running tray app for its text; if none answers, they build a store here, wait for its start-up
 * and format that. Formatting is split in two: one overload of text collects the desktop's facts
 * from the shell, the other turns facts and store into lines. Either way a last line names the
 * process whose polling the report describes.
 */
#include "cli/DiagnosticsCommand.h"

#include "BuildSettings.h"
#include "cli/Command.h"
#include "cli/StatusBar.h"
#include "cli/TerminalText.h"
#include "platform/Platform.h"
#include "store/StatusStore.h"

#include <QTextStream>
#include <memory>

namespace {

// Converted to UTC first, so the ISO text ends in Z and reads the same whatever the machine's time
// zone.
QString when(const std::optional<QDateTime> &moment)
{
    return moment ? moment->toUTC().toString(Qt::ISODate) : QStringLiteral("never");
}

// A store can be signed in without a known user name, or without an Auth to ask; both give the
// bare "signed in".
QString signInState(const StatusStore &store)
{
    if (!store.signedIn())
        return QStringLiteral("signed out");
    const std::optional<QString> account = store.auth() ? store.auth()->username() : std::nullopt;
    return account ? QStringLiteral("signed in as ") + StatusBar::sanitised(*account) : QStringLiteral("signed in");
}

// Gives the step's number, not a delay, and stops at 17: 0 failures give "none", 3 give "3" and 40
// give "17".
QString backOff(qint64 failures)
{
    // The same steps the poll schedule takes: none after a success, then doubling per failure.
    return failures < 1 ? QStringLiteral("none") : QString::number(std::min<qint64>(failures, 17));
}

} // namespace

namespace DiagnosticsCommand {

namespace {

// The running tray app's text, where one answers: it is the process that polls. Else the text
// of a store of its own, once its start-up refresh of a stored sign-in has ended, so that the
// last poll and error are this session's.
QCoro::Task<int> printDiagnostics(const Platform &platform, RunningInstance &app, std::unique_ptr<StatusStore> &store)
{
    // The stream buffers its output and flushes when co_return destroys it, which happens before
    // the waiting caller resumes with the status and asks the event loop to exit.
    QTextStream out(stdout);
    if (const std::optional<QString> followed = co_await app.diagnostics()) {
        // The text comes from another process: each line is kept off the terminal's controls.
        for (const QString &line : followed->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << TerminalText::plain(line) << '\n';
        out << "Poller: the running tray app\n";
        co_return 0;
    }
    // Placed in the caller's pointer, so the store outlives this coroutine and is destroyed only
    // when run returns.
    store = std::make_unique<StatusStore>(Configuration::read(*platform.bundle), platform);
    co_await store->startedUp();
    out << text(*store, *platform.shell) << "Poller: this command, as no tray app runs\n";
    co_return 0;
}

} // namespace

// Works only from its arguments and asks the desktop nothing. The store must have an updater,
// which is used unchecked, while a missing configuration, poll time or error has its own wording.
QString text(const StatusStore &store, const DesktopShell::Facts &desktop)
{
    const std::optional<AppConfig> &config = store.config();
    const std::optional<qint64> nextPoll = store.nextPollInMs();
    QStringList capabilities;
    for (const QString &capability : desktop.notificationCapabilities)
        capabilities.append(StatusBar::sanitised(capability));

    // A missing configuration file is reported before a failed load, so "did not load" means the
    // file was found. The wait for the next poll is rounded up to whole seconds: 1 ms shows as 1 s
    // and 1001 ms as 2 s, while 0 stays 0.
    QStringList lines{
        QStringLiteral("Quorvane diagnostics"),
        QStringLiteral("Version: %1 (%2)")
            .arg(store.updater()->currentVersion(), QString::fromUtf8(BuildSettings::identifier)),
        QStringLiteral("Build: website %1, support %2, identity platform %3, self-update %4")
            .arg(QString::fromUtf8(BuildSettings::website), QString::fromUtf8(BuildSettings::supportEmail),
                 QString::fromUtf8(BuildSettings::defaultAuthority),
                 store.updater()->canSelfUpdate() ? QStringLiteral("on") : QStringLiteral("off")),
        QStringLiteral("Config: ") + desktop.configPath
            + (!desktop.configFound ? QStringLiteral(" (missing)")
                   : config         ? QStringLiteral(" (loaded)")
                                    : QStringLiteral(" (did not load)")),
        QStringLiteral("Service host: ") + (config ? QUrl(config->baseURL).host() : QStringLiteral("none")),
        QStringLiteral("Sign-in: ") + signInState(store),
        QStringLiteral("Last successful poll: ") + when(store.lastFetch()),
        QStringLiteral("Next poll: ")
            + (nextPoll ? QStringLiteral("in %1 s").arg((*nextPoll + 999) / 1000) : QStringLiteral("none scheduled")),
        QStringLiteral("Back-off step: ") + backOff(store.failures()),
        QStringLiteral("Failures: ") + QString::number(store.failures()),
        QStringLiteral("Last error: ")
            + (store.error() ? StatusBar::sanitised(*store.error()) : QStringLiteral("none")),
        QStringLiteral("Proxy: ") + StatusBar::sanitised(desktop.proxy),
        QStringLiteral("Notification server: ")
            + (desktop.notificationServer ? StatusBar::sanitised(*desktop.notificationServer) : QStringLiteral("none")),
        QStringLiteral("Notification capabilities: ")
            + (capabilities.isEmpty() ? QStringLiteral("none") : capabilities.join(QStringLiteral(", "))),
        QStringLiteral("StatusNotifierItem host: ")
            + (desktop.statusNotifierHost ? QStringLiteral("present") : QStringLiteral("absent")),
        QStringLiteral("Desktop: ") + StatusBar::sanitised(desktop.desktop),
        QStringLiteral("Qt: %1 (built with %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)),
    };
    // join puts breaks only between lines, so the last one is added here; the "Poller" line that
    // follows then starts on its own line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// With no configuration the shell is given an empty URL, so the report can still be made.
QString text(const StatusStore &store, const DesktopShell &shell)
{
    const QUrl service = store.config() ? QUrl(store.config()->baseURL) : QUrl();
    return text(store, shell.describe(service));
}

int run()
{
    const Platform platform = Platform::desktop();
    const std::unique_ptr<RunningInstance> app = platform.shell->runningInstance();
    // The steps hold references to these three locals, so they must live until Command::run
    // returns. Declared last, the store is destroyed first, while the platform still exists.
    std::unique_ptr<StatusStore> store;
    return Command::run(printDiagnostics(platform, *app, store));
}

} // namespace DiagnosticsCommand
