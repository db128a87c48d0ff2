#include "BuildSettings.h"
#include "ui/QuorvaneApp.h"
#include "ui/StatusCommand.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

namespace {

const char usage[] = R"(Usage: quorvane [COMMAND]

Quorvane shows the cloud providers your organisation depends on in the tray.

Commands:
  (none)                  start Quorvane in the tray
  status [--json]         print what the panel shows, after one refresh, and exit
                          (exit status 1 when the panel shows an error)
  status --watch [--json] keep polling and print the panel again after every change

Options:
  -h, --help              show this help and exit
  --version               show the version and exit
)";

void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::version));
}

int fail(const QString &message)
{
    QTextStream(stderr) << message << "\nTry 'quorvane --help'.\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    QTextStream out(stdout);

    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << usage;
        return 0;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        out << "quorvane " << BuildSettings::version << '\n';
        return 0;
    }

    if (arguments.value(0) == QLatin1String("status")) {
        bool asJson = false;
        bool watch = false;
        for (const QString &option : arguments.mid(1)) {
            if (option == QLatin1String("--json"))
                asJson = true;
            else if (option == QLatin1String("--watch"))
                watch = true;
            else
                return fail(QStringLiteral("quorvane status: unknown option '%1'").arg(option));
        }
        QCoreApplication app(argc, argv);
        setIdentity();
        return StatusCommand::run(asJson, watch);
    }
    if (!arguments.isEmpty())
        return fail(QStringLiteral("quorvane: unknown command '%1'").arg(arguments.first()));

    QApplication app(argc, argv);
    setIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    QuorvaneApp quorvane;
    return QApplication::exec();
}
