/*
 * Resolves the install root once, then answers from it; the root comes first because the other
 * members are built from it.
 */
#include "platform/linux/LinuxBundle.h"

#include "platform/BundleInfo.h"

#include <QDir>
#include <QFileInfo>

// cleanPath drops the default's "..": "/opt/q/bin/.." becomes "/opt/q".
LinuxBundle::LinuxBundle(const QString &root)
    : m_root(QDir::cleanPath(root))
    , m_resources(m_root + QStringLiteral("/share/quorvane"))
    , m_info(BundleInfo::read(m_root))
{}

QString LinuxBundle::resourcePath(const QString &name) const
{
    const QString path = m_resources + QLatin1Char('/') + name;
    // A folder or a missing file gives an empty path.
    return QFileInfo(path).isFile() ? path : QString();
}

QString LinuxBundle::identifier() const
{
    return m_info.identifier.value_or(QString());
}

QString LinuxBundle::version() const
{
    return m_info.version.value_or(QString());
}

QString LinuxBundle::location() const
{
    return m_root;
}
