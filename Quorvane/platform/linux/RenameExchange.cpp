/*
 * Puts a replacement app in the installed one's place in a single swap, and deletes a tree by
 * handing its path to the bundle code.
 */
#include "platform/linux/RenameExchange.h"

#include "signature/BundleWalk.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

std::optional<QString> RenameExchange::exchange(const QString &installed, const QString &replacement)
{
    // Both paths must exist on one filesystem; afterwards the old app lies under the replacement's
    // name.
    if (::renameat2(AT_FDCWD, QFile::encodeName(replacement).constData(), AT_FDCWD,
                    QFile::encodeName(installed).constData(), RENAME_EXCHANGE)
        == 0)
        return std::nullopt;
    return QStringLiteral("Couldn't replace the installed app: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

bool RenameExchange::remove(const QString &path)
{
    return BundleSignature::removePath(path);
}
