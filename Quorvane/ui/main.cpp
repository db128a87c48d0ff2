/*
 * Turns the command line into one run of the program and returns its exit status. The arguments
 * are decoded once and tested in a fixed order: help and version, the commands by their first
 * word, the browser's sign-in answer, and last a refusal of whatever is left, so only an empty
 * list starts the tray. A command's branch checks its arguments first, then creates the
 * application object, then calls setIdentity, then hands over to the command's own code. Commands
 * run on a QCoreApplication; only the tray creates a QApplication.
 */
#include "BuildSettings.h"
#include "cli/DiagnosticsCommand.h"
#include "cli/SignInCommand.h"
#include "cli/StatusCommand.h"
#include "cli/UpdateCommand.h"
#include "platform/BundleInfo.h"
#include "platform/Platform.h"
#include "ui/QuorvaneApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>
#include <optional>

namespace {

// Printed as it stands, line breaks included. Nothing ties it to the parsing in main, so a changed
// option has to be changed here too.
const char usage[] = R"(Usage: quorvane [COMMAND]

Quorvane shows the cloud providers your organisation depends on in the tray.

Commands:
  (none)                  start Quorvane in the tray
  status [--json]         print what the panel shows and exit (exit status 1 when it
                          shows an error): the running tray app's, which polls first when
                          its last poll is over two minutes old; with no tray app running,
                          after a poll of its own
  status --watch [--json] print the panel again after every change: the tray app's while
                          one runs, else from polls of its own
  status --format FORMAT  print for a status bar: "waybar" (one JSON object a line for
                          waybar's custom module) or "line" (one plain line, for i3blocks,
                          polybar, tmux); with --watch, a new line after every change
  diagnostics             print what a helpdesk needs to know, never a token, and exit
  sign-in                 sign in through your web browser and print who you are
  sign-out                forget the sign-in
  update                  check for a newer release now
  update --install        install it in place of this copy (start it again yourself)
  -- quorvaneapp:ADDRESS  hand the browser's sign-in answer to the Quorvane waiting for it

Options:
  -h, --help              show this help and exit
  --version               show the version and exit
)";

// The running bundle's version, as its information file gives it.
QString bundleVersion()
{
    // The bundle is taken to be the parent of the executable's directory. Without a version there
    // the answer is "0", so callers never get an empty optional.
    return BundleInfo::read(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
        .version.value_or(QStringLiteral("0"));
}

// Call it after the application object exists, because bundleVersion asks for the executable's
// directory, and before any work, because Qt derives the default places of settings and data from
// these names.
void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationVersion(bundleVersion());
    // The one name the desktop knows us by: our desktop entry, the Wayland app id.
    QGuiApplication::setDesktopFileName(QLatin1String(BuildSettings::identifier));
}

// Returns the status so that main can write `return fail(...)`. 2 marks a wrong command line,
// apart from the 1 of a status panel with an error, and stderr keeps the message out of output
// that a script parses.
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
        // The desktop entry runs `quorvane -- %u`, which from a menu has no address to hand over.
        if (list == QStringList{QStringLiteral("--")})
            list.clear();
        return list;
    }();
    QTextStream out(stdout);

    // Nothing after "--" is an option: the browser's answers arrive that way.
    const qsizetype separator = arguments.indexOf(QLatin1String("--"));
    // For `-- --help` the separator is 0 and this list is empty, so no help is printed. `status
    // --help` does print it, because this list is searched before the commands are.
    const QStringList options = separator < 0 ? arguments : arguments.first(separator);

    if (options.contains(QLatin1String("--help")) || options.contains(QLatin1String("-h"))) {
        out << usage;
        return 0;
    }
    if (options.contains(QLatin1String("--version"))) {
        // The bundle is found from the executable's path, which needs the application object.
        QCoreApplication app(argc, argv);
        out << "quorvane " << bundleVersion() << '\n';
        return 0;
    }

    if (arguments.value(0) == QLatin1String("status")) {
        // Empty until an option names a format, which tells "none chosen" from an explicit choice;
        // text is filled in only at the end.
        std::optional<StatusCommand::Format> format;
        bool watch = false;
        const QStringList statusOptions = arguments.mid(1);
        for (qsizetype i = 0; i < statusOptions.size(); ++i) {
            const QString &option = statusOptions.at(i);
            std::optional<StatusCommand::Format> chosen;
            if (option == QLatin1String("--json")) {
                chosen = StatusCommand::Format::json;
            } else if (option == QLatin1String("--format")) {
                // Steps over the format's name so that the loop doesn't read it as an option. When
                // `--format` comes last, value() gives an empty string, which matches neither name
                // and is refused.
                const QString name = statusOptions.value(++i);
                if (name == QLatin1String("waybar"))
                    chosen = StatusCommand::Format::waybar;
                else if (name == QLatin1String("line"))
                    chosen = StatusCommand::Format::line;
                else
                    return fail(QStringLiteral("quorvane status: --format takes waybar or line"));
            } else if (option == QLatin1String("--watch")) {
                watch = true;
                // Skips the format check below: `chosen` is still empty here, so `--json --watch`
                // would be refused as two formats.
                continue;
            } else {
                return fail(QStringLiteral("quorvane status: unknown option '%1'").arg(option));
            }
            // `--json --json` passes because both choices are equal; `--json --format line` is
            // refused.
            if (format && format != chosen)
                return fail(QStringLiteral("quorvane status: choose one output format"));
            format = chosen;
        }
        QCoreApplication app(argc, argv);
        setIdentity();
        return StatusCommand::run(format.value_or(StatusCommand::Format::text), watch);
    }
    if (arguments.value(0) == QLatin1String("diagnostics")) {
        if (arguments.size() > 1)
            return fail(QStringLiteral("quorvane diagnostics: unknown option '%1'").arg(arguments.at(1)));
        QCoreApplication app(argc, argv);
        setIdentity();
        return DiagnosticsCommand::run();
    }
    if (arguments.value(0) == QLatin1String("update")) {
        bool install = false;
        for (const QString &option : arguments.mid(1)) {
            if (option == QLatin1String("--install"))
                install = true;
            else
                return fail(QStringLiteral("quorvane update: unknown option '%1'").arg(option));
        }
        QCoreApplication app(argc, argv);
        setIdentity();
        return UpdateCommand::run(install);
    }
    // Without a separator the index is -1, so mid(0) keeps the whole list, and a bare address is
    // handled like `-- address`, where mid(1) drops the separator. A word before "--", as in
    // `sign-in -- address`, makes the index 1 and is refused.
    if (separator >= 0 || SignInCommand::isCallback(arguments.value(0))) {
        const QStringList addresses = arguments.mid(separator + 1);
        if (separator > 0 || addresses.size() != 1 || !SignInCommand::isCallback(addresses.first()))
            return fail(QStringLiteral("quorvane: '--' takes one quorvaneapp: address"));
        QCoreApplication app(argc, argv);
        setIdentity();
        return SignInCommand::handOver(addresses.first());
    }
    if (arguments.value(0) == QLatin1String("sign-in") || arguments.value(0) == QLatin1String("sign-out")) {
        if (arguments.size() > 1)
            return fail(QStringLiteral("quorvane %1: unknown option '%2'").arg(arguments.at(0), arguments.at(1)));
        QCoreApplication app(argc, argv);
        setIdentity();
        if (arguments.first() == QLatin1String("sign-in"))
            return SignInCommand::signIn();
        return SignInCommand::signOut();
    }
    if (!arguments.isEmpty())
        return fail(QStringLiteral("quorvane: unknown command '%1'").arg(arguments.first()));

    Platform::shareOneHeap();
    QApplication app(argc, argv);
    setIdentity();
    // The tray icon has to outlive its windows: by default Qt quits once the last one is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    const Platform platform = Platform::desktop();
    // A second launch shows the running one's panel instead of adding a second icon.
    const std::unique_ptr<SingleInstance> instance = platform.shell->singleInstance();
    // Leaves before anything below is set up a second time, and with 0, since a repeated launch is
    // no error.
    if (!instance->claim())
        return 0;
    platform.shell->introduceToDesktop();
    // Declared after `platform` and `instance`, so it is destroyed before both.
    QuorvaneApp quorvane(platform);
    quorvane.serve(*instance);
    return QApplication::exec();
}
