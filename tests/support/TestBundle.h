#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <optional>

// The built app laid out in `folder` as an installed bundle: <folder>/bin/quorvane, and
// <folder>/share/quorvane/ with the build's bundle.json and `config` as config.json when there
// is one. Made again over whatever the folder held. The path of its executable; empty when it
// could not be made.
inline QString makeBundle(const QString &folder, const std::optional<QByteArray> &config)
{
    const QString binary = folder + QStringLiteral("/bin/quorvane");
    const QString share = folder + QStringLiteral("/share/quorvane");
    const QString information = share + QStringLiteral("/bundle.json");
    const QString configuration = share + QStringLiteral("/config.json");
    if (!QDir().mkpath(folder + QStringLiteral("/bin")) || !QDir().mkpath(share))
        return {};
    for (const QString &path : {binary, information, configuration})
        QFile::remove(path);
    if (!QFile::copy(QStringLiteral(QUORVANE_BINARY), binary)
        || !QFile::copy(QStringLiteral(QUORVANE_BUILD_DIR "/bundle/share/quorvane/bundle.json"), information))
        return {};
    if (config) {
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly) || file.write(*config) != config->size())
            return {};
    }
    return binary;
}
