#include "platform/linux/Browser.h"

#include <QProcess>
#include <QSet>

namespace {

// Openers still running. Not owned by anything that ends with the app: deleting a running one
// would kill it, and with it a browser that some openers run in the foreground. Never freed, so
// they stay reachable to the end rather than lost when static objects go at exit.
QSet<QProcess *> &runningOpeners()
{
    static auto *const openers = new QSet<QProcess *>();
    return *openers;
}

} // namespace

bool openInBrowser(const QUrl &address, std::function<void()> failed)
{
    // Not QDesktopServices: it starts the same opener but never learns how it ended.
    const QString browser = qEnvironmentVariable("BROWSER");
    auto *opener = new QProcess;
    opener->setProgram(browser.isEmpty() ? QStringLiteral("xdg-open") : browser);
    opener->setArguments({address.toString(QUrl::FullyEncoded)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, failed = std::move(failed)](int exitCode, QProcess::ExitStatus status) {
                         runningOpeners().remove(opener);
                         opener->deleteLater();
                         if ((status != QProcess::NormalExit || exitCode != 0) && failed)
                             failed();
                     });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    runningOpeners().insert(opener);
    return true;
}
