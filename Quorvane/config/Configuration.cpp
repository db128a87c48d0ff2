#include "config/Configuration.h"

#include "model/DecodeError.h"

#include <QFile>

Configuration Configuration::read(const Bundle &bundle)
{
    QByteArray json;
    if (const QString path = bundle.resourcePath(QStringLiteral("config.json")); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            json = file.readAll();
    }
    Configuration configuration{std::nullopt, authorityFrom(json)};
    try {
        configuration.app = decodeAppConfig(json);
    } catch (const DecodeError &) {
    }
    return configuration;
}
