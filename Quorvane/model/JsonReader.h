#pragma once

#include "model/DecodeError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <type_traits>

// Strict reader for every JSON document Quorvane consumes. The rules are the same everywhere:
// unknown keys are ignored whatever valid JSON they hold; optional members may be missing or
// null; a required member that is missing or null, a member read that appears twice in its
// object, or any member of the wrong JSON type, fails the whole document. Numbers are never
// turned into text, and a number outside qint64's range is a failure. Failures throw
// DecodeError naming the key path, e.g. "setup.channels". The status document, which can be
// large, has its own decoder (StatusResponse.cpp) applying the same rules.
class JsonReader final
{
public:
    // Parses bytes whose top level must be an object.
    [[nodiscard]] static JsonReader document(const QByteArray &bytes);

    JsonReader(QJsonObject object, QString path);

    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] std::optional<QString> optionalText(const QString &key) const;
    [[nodiscard]] bool boolean(const QString &key) const;
    [[nodiscard]] std::optional<qint64> optionalInteger(const QString &key) const;
    [[nodiscard]] JsonReader object(const QString &key) const;
    [[nodiscard]] std::optional<JsonReader> optionalObject(const QString &key) const;
    [[nodiscard]] std::optional<QList<QString>> optionalTextList(const QString &key) const;

    // `decode` turns each element's reader into a value; every element must be an object.
    template <typename Decode>
    [[nodiscard]] auto list(const QString &key, Decode decode) const
    {
        return decodeList(key, required(key, QJsonValue::Array).toArray(), decode);
    }

private:
    template <typename Decode>
    auto decodeList(const QString &key, const QJsonArray &array, Decode decode) const
        -> QList<std::invoke_result_t<Decode, const JsonReader &>>
    {
        QList<std::invoke_result_t<Decode, const JsonReader &>> values;
        values.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString path = elementPath(key, i);
            if (!array.at(i).isObject())
                fail(path, DecodeError::Problem::notObject);
            values.append(decode(JsonReader(array.at(i).toObject(), path, m_repeated)));
        }
        return values;
    }

    JsonReader(QJsonObject object, QString path, std::shared_ptr<const QSet<QString>> repeated);

    // The value under `key`, which must not appear twice in its object.
    QJsonValue member(const QString &key) const;
    // The value under a required key, checked to be present, not null and of `type`.
    QJsonValue required(const QString &key, QJsonValue::Type type) const;
    void expectType(const QString &key, const QJsonValue &value, QJsonValue::Type type) const;
    QString keyPath(const QString &key) const;
    QString elementPath(const QString &key, qsizetype index) const;
    [[noreturn]] static void fail(const QString &path, DecodeError::Problem problem);

    QJsonObject m_object;
    QString m_path;
    // The key paths of the document that an object repeats; none in nearly every document.
    std::shared_ptr<const QSet<QString>> m_repeated;
};
