#include "platform/linux/AutostartLoginItem.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

AutostartLoginItem::AutostartLoginItem()
    : m_directory(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + QStringLiteral("/autostart"))
    , m_path(m_directory + QLatin1Char('/') + QLatin1String(BuildSettings::identifier)
             + QStringLiteral(".desktop"))
{
}

bool AutostartLoginItem::enabled() const
{
    QFile file(m_path);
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

std::optional<QString> AutostartLoginItem::setEnabled(bool on)
{
    return on ? write() : remove();
}

QString AutostartLoginItem::execValue(const QString &program)
{
    // Quotes only where the Desktop Entry rules require them: generic parsers, such as the one
    // xdg-open uses on desktops it does not know, fail on a quoted program and then run nothing.
    // `%` starts a field code and is doubled either way.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = std::any_of(program.cbegin(), program.cend(),
                                         [](QChar c) { return reserved.contains(c); });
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

std::optional<QString> AutostartLoginItem::write() const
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
                                         "Icon=quorvane\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(QCoreApplication::applicationFilePath()));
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
