/*
 * Loads a bundle's JSON file in one bounded read and extracts two texts, either of which may be
 * absent alone.
 */
#include "platform/BundleInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 maxFileBytes = 64 * 1024;

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

BundleInfo BundleInfo::read(const QString &bundleRoot)
{
    QFile file(bundleRoot + QStringLiteral("/share/quorvane/bundle.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Asks for one extra byte: 65537 bytes read means too large, while exactly 65536 passes.
    const QByteArray content = file.read(maxFileBytes + 1);
    if (content.size() > maxFileBytes)
        return {};
    // Malformed JSON or a top-level array becomes an empty object, leaving both values absent.
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    return BundleInfo{text(object, QStringLiteral("identifier")), text(object, QStringLiteral("version"))};
}
