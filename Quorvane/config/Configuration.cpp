/*
 * Reads the bundle's file into bytes once and decodes them twice, for the authority and for the
 * app's keys. A file that can't be found or opened leaves the bytes empty, which then fail to
 * decode like any malformed document.
 */
#include "config/Configuration.h"

#include "BuildSettings.h"
#include "model/DecodeError.h"

#include <QFile>
#include <QFileInfo>

QString Configuration::missingText(const Bundle &bundle, bool present, bool systemPackage)
{
    if (!systemPackage)
        return QStringLiteral("App is missing config.json. Reinstall Quorvane.");
    const QFileInfo lookedUp(bundle.location() + QStringLiteral("/share/quorvane/config.json"));
    // A symbolic link is named by its target, the path that has to be filled.
    const QString expected = lookedUp.isSymLink() ? lookedUp.symLinkTarget() : lookedUp.absoluteFilePath();
    return present ? QStringLiteral("%1 can't be read. Ask your IT department for a working one.").arg(expected)
                   : QStringLiteral("Quorvane needs %1. Ask your IT department to set it up.").arg(expected);
}

Configuration Configuration::read(const Bundle &bundle)
{
    QByteArray json;
    if (const QString path = bundle.resourcePath(QStringLiteral("config.json")); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            json = file.readAll();
    }
    Configuration configuration{std::nullopt, authorityFrom(json), QString()};
    try {
        configuration.app = decodeAppConfig(json);
    } catch (const DecodeError &) {
        // An empty file or one that can't be opened counts as not present.
        configuration.missing = missingText(bundle, !json.isEmpty(), BuildSettings::systemPackage);
    }
    return configuration;
}
