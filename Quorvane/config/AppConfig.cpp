/*
 * Takes two independent readings from one JSON document, so keys that fail to decode as a
 * registration can still leave a usable authority.
 */
#include "config/AppConfig.h"

#include "BuildSettings.h"
#include "model/JsonReader.h"

AppConfig decodeAppConfig(const QByteArray &json)
{
    const JsonReader reader = JsonReader::document(json);
    return AppConfig{reader.text(QStringLiteral("clientId")), reader.text(QStringLiteral("apiScope")),
                     reader.text(QStringLiteral("baseURL"))};
}

QString authorityFrom(const QByteArray &json)
{
    // Bytes that don't parse, and an authority that isn't text, give the default too.
    try {
        if (auto authority = JsonReader::document(json).optionalText(QStringLiteral("authority")))
            return *authority;
    } catch (const DecodeError &) {
    }
    return QString::fromLatin1(BuildSettings::defaultAuthority);
}
