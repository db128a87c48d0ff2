/*
 * Keeps preferences in one flat JSON object by way of a QSettings format of its own. QSettings
 * calls readJson when it loads the file and writeJson when it saves, and these pass each value
 * through fromJson and toJson, which must stay each other's inverse for dates.
 */
#include "platform/linux/JsonPreferences.h"

#include <QDateTime>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// JSON has no date type: a point in time is stored as {"date": "<ISO 8601, UTC, with ms>"}.
const QString dateKey = QStringLiteral("date");

QJsonValue toJson(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return QJsonObject{{dateKey, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    return QJsonValue::fromVariant(value);
}

QVariant fromJson(const QJsonValue &value)
{
    // toVariant() would make a valid QVariant holding nullptr of a JSON null; this one is invalid,
    // like a missing key's.
    if (value.isNull())
        return {};
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Only an object with "date" as its sole member, a string that parses, is a point in time.
        // {"date": "soon"} falls through and comes back as a map.
        if (object.size() == 1 && object.value(dateKey).isString()) {
            const QDateTime date = QDateTime::fromString(object.value(dateKey).toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return date;
        }
    }
    // An integral JSON number comes back as LongLong and a fractional one as Double.
    return value.toVariant();
}

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    // A top-level array parses but has no keys, so it fails the read too, with the map untouched.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray json = QJsonDocument(object).toJson();
    return device.write(json) == json.size();
}

QSettings::Format jsonFormat()
{
    // Each registerFormat call takes another of QSettings' few custom format slots, so the format
    // is registered once.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

} // namespace

JsonPreferences::JsonPreferences()
    : m_settings(jsonFormat(), QSettings::UserScope, QStringLiteral("Quorvane"), QStringLiteral("Quorvane"))
{}

QVariant JsonPreferences::value(const QString &key) const
{
    return m_settings.value(key);
}

void JsonPreferences::setValue(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    // Without this the change would wait for the event loop. It also takes in what another process
    // has written to the file.
    m_settings.sync();
}
