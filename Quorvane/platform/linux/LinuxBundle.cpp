#include "platform/linux/LinuxBundle.h"

#include "BuildSettings.h"

#include <QDir>
#include <QFileInfo>

LinuxBundle::LinuxBundle(const QString &root)
    : m_root(QDir::cleanPath(root))
    , m_resources(m_root + QStringLiteral("/share/quorvane"))
{
}

QString LinuxBundle::resourcePath(const QString &name) const
{
    const QString path = m_resources + QLatin1Char('/') + name;
    return QFileInfo(path).isFile() ? path : QString();
}

QString LinuxBundle::identifier() const
{
    return QString::fromUtf8(BuildSettings::identifier);
}

QString LinuxBundle::version() const
{
    return QString::fromUtf8(BuildSettings::version);
}

QString LinuxBundle::location() const
{
    return m_root;
}
