/*
 * Reads the command line, starts the demo service on the loopback interface and runs the Qt event
 * loop. Option values are checked before the service is built, and a bad one ends the program with
 * status 2. The order at the end matters: a release is handed over first, then the port is bound,
 * then the base address is printed, so a starter that reads the address finds the service
 * listening.
 */
#include "DemoService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

#include <cstdio>

namespace {

// Returns 2 so that main can end with return fail(...). Messages go to stderr, which keeps stdout
// for the address line.
int fail(const QString &message)
{
    std::fprintf(stderr, "quorvane-demo-service: %s\n", qUtf8Printable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local monitoring service and identity platform on 127.0.0.1. "
                                                    "Prints its base address as the first line."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 takes a free one."), QStringLiteral("N"),
                                        QStringLiteral("0"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"),
                                            QStringLiteral("Access-token lifetime in seconds."),
                                            QStringLiteral("SECONDS"), QStringLiteral("3600"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("lively (incidents come and go) or calm (all operational)."),
                                            QStringLiteral("NAME"), QStringLiteral("lively"));
    // Has no default: the pairing check below relies on isSet to tell whether the option was
    // given.
    const QCommandLineOption archiveOption(QStringLiteral("release-archive"),
                                           QStringLiteral("A release archive to offer as the Linux release."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption versionOption(QStringLiteral("release-version"),
                                           QStringLiteral("The version of that release."), QStringLiteral("VERSION"));
    parser.addOptions({portOption, lifetimeOption, scenarioOption, archiveOption, versionOption});
    // Prints the help or reports an unknown option and then exits by itself, so the code below
    // runs only for a command line that parsed.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound keeps the cast to quint16 below from changing the number: 70000 would become
    // 4464.
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port takes a number from 0 to 65535."));
    bool lifetimeOk = false;
    const int tokenLifetime = parser.value(lifetimeOption).toInt(&lifetimeOk);
    if (!lifetimeOk || tokenLifetime < 0)
        return fail(QStringLiteral("--token-lifetime takes a number of seconds."));
    const QString scenarioName = parser.value(scenarioOption);
    if (scenarioName != QLatin1String("lively") && scenarioName != QLatin1String("calm"))
        return fail(QStringLiteral("--scenario is lively or calm."));

    if (parser.isSet(archiveOption) != parser.isSet(versionOption))
        return fail(QStringLiteral("--release-archive and --release-version go together."));

    // A name other than calm can only be lively here, since the check above let just those two
    // through.
    DemoService service(scenarioName == QLatin1String("calm") ? Scenario::Calm : Scenario::Lively, tokenLifetime);
    if (parser.isSet(archiveOption)) {
        QFile archive(parser.value(archiveOption));
        if (!archive.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(archive.fileName(), archive.errorString()));
        service.offerRelease(parser.value(versionOption), archive.readAll());
    }
    const quint16 boundPort = service.listen(QHostAddress::LocalHost, quint16(port));
    // Zero stands for failure. With --port 0 the system picks the port, so the printed number has
    // to come from this result.
    if (boundPort == 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1.").arg(port));

    // Whoever started us reads this line to find the server, so it must not wait in a buffer.
    std::printf("http://127.0.0.1:%u\n", unsigned(boundPort));
    // On a pipe the newline alone does not flush stdout, and exec() blocks while the service runs.
    std::fflush(stdout);
    return app.exec();
}
