/*
 * Registers the program as the handler of its URL scheme by editing two files in the user's
 * folders. install drives it: it writes the desktop entry unless a package's entry serves the
 * program, removes the former entry, then merges the default-handler line into mimeapps.list. The
 * texts are built in memory by desktopEntry and withDefaultHandler, and both reach the disk
 * through writeIfChanged, which throws when it can't write and so ends install at that step.
 */
#include "platform/linux/SchemeHandler.h"

#include "BuildSettings.h"

#include "platform/UserFacingError.h"
#include "platform/linux/AutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <stdexcept>

namespace {

const QByteArray defaultsGroup = "[Default Applications]";
const QByteArray handlerKey = "x-scheme-handler/quorvaneapp";
// Built from handlerKey, so it has to stay below it: constants in one file are initialised in the
// order they are defined.
const QByteArray handlerLine = handlerKey + '=' + QByteArray(BuildSettings::identifier) + ".desktop;";
// The hidden entry earlier versions wrote for the scheme alone; the one entry replaces it.
const QString formerEntryName = QStringLiteral("quorvane.desktop");

// Writes only when the content changed, so a sign-in doesn't touch the user's files needlessly.
void writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return;
    current.close();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw UserFacingError(QStringLiteral("Cannot create the folder %1.").arg(folder));
    // QSaveFile writes to a temporary file that commit renames over the old one, so a failed write
    // leaves the old content whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw UserFacingError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QString mimeappsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

// The package's entry runs the package's own program, which is the only one outside the user's
// home that a system folder's entry can mean.
bool servedByPackage(const QString &program)
{
    // The search covers the user's own data folder too, so an entry written there by an earlier
    // install must not count as the package's.
    const QString user = QDir::cleanPath(SchemeHandler::desktopEntryPath());
    const QStringList entries = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("applications/") + SchemeHandler::desktopEntryName());
    const bool packaged = std::any_of(entries.cbegin(), entries.cend(),
                                      [&](const QString &entry) { return QDir::cleanPath(entry) != user; });
    // The slash at the end keeps /home/ann from matching a program under /home/anna.
    const QString home = QDir::cleanPath(QDir::homePath()) + QLatin1Char('/');
    return packaged && !QDir::cleanPath(program).startsWith(home);
}

} // namespace

namespace SchemeHandler {

void install(const QString &program)
{
    if (!servedByPackage(program))
        writeIfChanged(desktopEntryPath(), desktopEntry(program));
    const QString former = QFileInfo(desktopEntryPath()).absolutePath() + QLatin1Char('/') + formerEntryName;
    if (QFile::exists(former) && !QFile::remove(former))
        throw UserFacingError(QStringLiteral("Cannot remove %1.").arg(former));
    // `xdg-mime default <entry> x-scheme-handler/quorvaneapp` writes this same line;
    // doing it ourselves also works where xdg-utils isn't installed.
    QFile mimeapps(mimeappsPath());
    // A missing mimeapps.list counts as empty; the result is then just the group's header and our
    // line.
    const QByteArray current = mimeapps.open(QIODevice::ReadOnly) ? mimeapps.readAll() : QByteArray();
    writeIfChanged(mimeappsPath(), withDefaultHandler(current));
}

QString desktopEntryName()
{
    return QLatin1String(BuildSettings::identifier) + QStringLiteral(".desktop");
}

QString desktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/")
        + desktopEntryName();
}

QString iconFor(const QString &program)
{
    // For /opt/q/bin/app this looks under /opt/q/share/icons; cleanPath takes the bin/.. out of
    // the path the entry gets.
    const QString icon = QFileInfo(program).absolutePath() + QStringLiteral("/../share/icons/hicolor/scalable/apps/")
        + QLatin1String(BuildSettings::identifier) + QStringLiteral(".svg");
    return QFileInfo(icon).isFile() ? QDir::cleanPath(icon) : QString::fromLatin1(BuildSettings::identifier);
}

QByteArray desktopEntry(const QString &program)
{
    QFile templateFile(QStringLiteral(":/packaging/user-entry.desktop"));
    if (!templateFile.open(QIODevice::ReadOnly))
        throw std::logic_error("the desktop entry template is not built in");
    return templateFile.readAll()
        .replace("@EXEC@", AutostartLoginItem::execValue(program).toUtf8())
        .replace("@ICON@", iconFor(program).toUtf8());
}

QByteArray withDefaultHandler(const QByteArray &mimeapps)
{
    // Text ending in a newline splits into a last empty piece; dropping it keeps the newline added
    // on return from growing the file at each pass.
    QList<QByteArray> lines = mimeapps.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();

    // Our key inside the group is replaced; without one it goes right under the group's header.
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('[')) {
            // The next header ends our group, so the same key in a later group, such as added
            // associations, is left alone.
            if (group >= 0)
                break;
            if (line == defaultsGroup)
                group = i;
        } else if (group >= 0 && line.contains('=') && line.left(line.indexOf('=')).trimmed() == handlerKey) {
            // The whole line goes, with any other handlers it listed.
            lines[i] = handlerLine;
            return lines.join('\n') + '\n';
        }
    }
    if (group >= 0) {
        lines.insert(group + 1, handlerLine);
    } else {
        // A blank line sets the new group apart, unless the file is empty or already ends in one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(defaultsGroup);
        lines.append(handlerLine);
    }
    return lines.join('\n') + '\n';
}

} // namespace SchemeHandler
