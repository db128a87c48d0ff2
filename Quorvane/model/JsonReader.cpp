#include "model/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <utility>

namespace {

DecodeError::Problem typeProblem(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::String:
        return DecodeError::Problem::notText;
    case QJsonValue::Bool:
        return DecodeError::Problem::notBoolean;
    case QJsonValue::Double:
        return DecodeError::Problem::notWholeNumber;
    case QJsonValue::Array:
        return DecodeError::Problem::notList;
    default:
        return DecodeError::Problem::notObject;
    }
}

} // namespace

JsonReader JsonReader::document(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodeError::notJson(
            QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        throw DecodeError::notAnObject();
    return JsonReader(document.object(), QString());
}

JsonReader::JsonReader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

QString JsonReader::text(const QString &key) const
{
    return required(key, QJsonValue::String).toString();
}

std::optional<QString> JsonReader::optionalText(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::String);
    return value.toString();
}

bool JsonReader::boolean(const QString &key) const
{
    return required(key, QJsonValue::Bool).toBool();
}

std::optional<qint64> JsonReader::optionalInteger(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::Double);
    const double number = value.toDouble();
    // Converting a double outside qint64's range is undefined, so the range is checked first.
    // 2^63 itself is a double, the first one that no longer fits.
    constexpr double limit = 0x1p63;
    if (!(number >= -limit && number < limit))
        fail(keyPath(key), DecodeError::Problem::outOfRange);
    const auto integer = static_cast<qint64>(number);
    if (static_cast<double>(integer) != number)
        fail(keyPath(key), DecodeError::Problem::notWholeNumber);
    return integer;
}

JsonReader JsonReader::object(const QString &key) const
{
    return JsonReader(required(key, QJsonValue::Object).toObject(), keyPath(key));
}

std::optional<JsonReader> JsonReader::optionalObject(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::Object);
    return JsonReader(value.toObject(), keyPath(key));
}

std::optional<QList<QString>> JsonReader::optionalTextList(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::Array);
    const QJsonArray array = value.toArray();
    QList<QString> texts;
    texts.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString())
            fail(elementPath(key, i), DecodeError::Problem::notText);
        texts.append(array.at(i).toString());
    }
    return texts;
}

QJsonValue JsonReader::required(const QString &key, QJsonValue::Type type) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        fail(keyPath(key), DecodeError::Problem::missing);
    if (value.isNull())
        fail(keyPath(key), DecodeError::Problem::null);
    expectType(key, value, type);
    return value;
}

void JsonReader::expectType(const QString &key, const QJsonValue &value, QJsonValue::Type type) const
{
    if (value.type() != type)
        fail(keyPath(key), typeProblem(type));
}

QString JsonReader::keyPath(const QString &key) const
{
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

QString JsonReader::elementPath(const QString &key, qsizetype index) const
{
    return keyPath(key) + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

void JsonReader::fail(const QString &path, DecodeError::Problem problem)
{
    throw DecodeError::at(path, problem);
}
