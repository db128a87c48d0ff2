/*
 * Builds the JSON objects of a status document from plain values, to be nested by the caller
 * through arrays. Values are not checked, so a test can also pass states or severities that its
 * reader doesn't know.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Small builders for status documents in tests.
namespace Documents {

inline QJsonObject incident(const QString &provider, const QString &id, const QString &title,
                            const std::optional<QString> &severity = {}, const std::optional<QString> &url = {})
{
    QJsonObject object{
        {QStringLiteral("provider"), provider}, {QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    // Without a value the key is left out altogether, rather than set to null. An empty string
    // that was passed on purpose is still written.
    if (severity)
        object.insert(QStringLiteral("severity"), *severity);
    if (url)
        object.insert(QStringLiteral("url"), *url);
    return object;
}

// Named after its key unless a display name is given.
inline QJsonObject provider(const QString &key, const QString &state, const QJsonArray &open = {},
                            const QString &name = {})
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("name"), name.isEmpty() ? key : name},
                       {QStringLiteral("state"), state},
                       {QStringLiteral("open"), open}};
}

// Carries only a title and perhaps a severity, with no provider or id as in incident().
inline QJsonObject item(const QString &title, const std::optional<QString> &severity = {})
{
    QJsonObject object{{QStringLiteral("title"), title}};
    if (severity)
        object.insert(QStringLiteral("severity"), *severity);
    return object;
}

// The time of the last run is fixed, so equal arguments give equal documents.
inline QJsonObject status(const QJsonArray &providers, const QJsonArray &incidents = {})
{
    return QJsonObject{{QStringLiteral("last_run"), QStringLiteral("2026-12-17T10:00:00.000Z")},
                       {QStringLiteral("providers"), providers},
                       {QStringLiteral("active_incidents"), incidents}};
}

} // namespace Documents
