/*
 * Checks for a new version and, when asked, installs it, all in one short-lived process with a
 * store of its own. Each step blocks in QCoro::waitFor(), and failures are read from the updater's
 * phase afterwards. Exit status 0 means the question was answered or the install finished, 1 that
 * it didn't.
 */
#include "cli/UpdateCommand.h"

#include "cli/TerminalText.h"
#include "config/Configuration.h"
#include "store/StatusStore.h"

#include <QTextStream>

namespace {

// Every text printed here may come from outside (the service's release, tar's complaints), so
// each goes through the terminal-safe form.
int failWith(const QString &line)
{
    QTextStream(stderr) << TerminalText::plain(line) << '\n';
    return 1;
}

} // namespace

namespace UpdateCommand {

int run(bool install)
{
    const Platform platform = Platform::desktop();
    StatusStore store(Configuration::read(*platform.bundle), platform);
    if (!store.configured())
        return failWith(store.error().value_or(QString()));
    Updater &updater = *store.updater();
    QTextStream out(stdout);

    // The tray app announces a new version; this process would end before a notice went out.
    QCoro::waitFor(updater.check(true, Updater::Announce::never));
    if (updater.phase().kind == Phase::Kind::failed)
        return failWith(updater.phase().message);
    if (!updater.available()) {
        out << "Quorvane " << TerminalText::plain(updater.currentVersion()) << " is the current version.\n";
        return 0;
    }
    // A copy, so the version can still be printed after install(), whatever the updater then
    // holds.
    const Release release = *updater.available();
    if (!install) {
        out << "Quorvane " << TerminalText::plain(release.version) << " is available\n";
        if (const QString notes = release.notes.value_or(QString()).trimmed(); !notes.isEmpty()) {
            // Split before filtering, because plain() would turn the line feeds into visible "␊"
            // signs.
            for (const QString &line : notes.split(QLatin1Char('\n')))
                out << TerminalText::plain(line) << '\n';
        }
        if (updater.canSelfUpdate())
            out << "Install it with: quorvane update --install\n";
        return 0;
    }

    // install() still runs here, but the result is 1, since nothing was installed and a script
    // must not take the opened download for an update.
    if (!updater.canSelfUpdate()) {
        QCoro::waitFor(updater.install());
        return failWith(QStringLiteral("This copy of Quorvane can't replace itself, so the download of Quorvane %1 "
                                       "opens in your browser.")
                            .arg(release.version));
    }
    // keepRunning leaves this process alive to read the phase and report the result.
    QCoro::waitFor(updater.install(Updater::AfterInstall::keepRunning));
    if (updater.phase().kind == Phase::Kind::failed)
        return failWith(updater.phase().message);
    out << "Installed Quorvane " << TerminalText::plain(release.version) << '\n';
    return 0;
}

} // namespace UpdateCommand
