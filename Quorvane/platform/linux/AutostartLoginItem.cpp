#include "platform/linux/AutostartLoginItem.h"

#include "BuildSettings.h"
#include "platform/linux/SchemeHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

AutostartLoginItem::AutostartLoginItem()
    : m_directory(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + QStringLiteral("/autostart"))
    , m_path(m_directory + QLatin1Char('/') + QLatin1String(BuildSettings::identifier) + QStringLiteral(".desktop"))
{}

namespace {

// Whether the entry at `path` asks to start at login: it is there and not hidden (desktops
// write Hidden=true when the user switches an entry off in their own settings).
bool startsAtLogin(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden")
                 && line.section(QLatin1Char('='), 1).trimmed() == QLatin1String("true"))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> AutostartLoginItem::systemEntry() const
{
    // The user's own folder comes first in the list; the system's folders (XDG_CONFIG_DIRS)
    // follow, in the order the desktop reads them.
    const QString name = QStringLiteral("autostart/") + QFileInfo(m_path).fileName();
    const QString own = QDir::cleanPath(m_path);
    for (const QString &path : QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, name)) {
        if (QDir::cleanPath(path) != own)
            return path;
    }
    return std::nullopt;
}

bool AutostartLoginItem::enabled() const
{
    // The user's entry overrides a system one of the same name, whatever either says.
    if (QFile::exists(m_path))
        return startsAtLogin(m_path);
    const std::optional<QString> system = systemEntry();
    return system && startsAtLogin(*system);
}

std::optional<QString> AutostartLoginItem::setEnabled(bool on)
{
    if (on)
        return write(false);
    // An entry an administrator put in the system's folder starts us unless the user's own
    // entry of the same name hides it.
    const std::optional<QString> system = systemEntry();
    return system && startsAtLogin(*system) ? write(true) : remove();
}

QString AutostartLoginItem::execValue(const QString &program)
{
    // Quotes only where the Desktop Entry rules require them: generic parsers, such as the one
    // xdg-open uses on desktops it does not know, fail on a quoted program and then run nothing.
    // `%` starts a field code and is doubled either way.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes)
        return QString(program).replace(QLatin1Char('%'), QStringLiteral("%%"));

    // Inside a quoted argument `"`, `` ` ``, `$` and `\` take a backslash. The whole value is
    // then a string, whose own escape for `\` is `\\`.
    QString argument;
    for (const QChar c : program) {
        if (c == QLatin1Char('%'))
            argument += QStringLiteral("%%");
        else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            argument.append(QLatin1Char('\\')).append(c);
        else
            argument += c;
    }
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

std::optional<QString> AutostartLoginItem::write(bool hidden) const
{
    if (!QDir().mkpath(m_directory))
        return QStringLiteral("Cannot create the folder %1.").arg(m_directory);

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quorvane\n"
                                         "Exec=%1\n"
                                         "Icon=%4\n"
                                         "X-GNOME-Autostart-enabled=%2\n"
                                         "%3")
                              .arg(execValue(QCoreApplication::applicationFilePath()),
                                   hidden ? QStringLiteral("false") : QStringLiteral("true"),
                                   hidden ? QStringLiteral("Hidden=true\n") : QString(),
                                   SchemeHandler::iconFor(QCoreApplication::applicationFilePath()));
    file.write(entry.toUtf8());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> AutostartLoginItem::remove() const
{
    QFile file(m_path);
    if (!file.exists() || file.remove())
        return std::nullopt;
    return file.errorString();
}
