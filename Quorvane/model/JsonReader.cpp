/*
 * Turns a whole JSON document into a Qt value tree, then answers typed lookups from that tree. The
 * parse runs once from front to back and checks every value, including those nobody asks for,
 * while noting the key paths that repeat. Lookups go through member(), which refuses a repeated
 * key only when it is read, and then test presence and type. Nested readers carry their own path
 * and share the set of repeats, so a failure names the full path from the top.
 */
#include "model/JsonReader.h"

#include "model/JsonText.h"

#include <QJsonValue>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

using JsonText::check;
using JsonText::Path;
using simdjson::ondemand::json_type;

// Names the type that was wanted, not the one found: a number read as text reports "is not text".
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

// A number of any size: one beyond a double's range becomes an infinity (or zero), which every
// reading of it refuses as out of range or of the wrong type.
double numberOf(std::string_view token)
{
    double number = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
    // When out of range, from_chars leaves `number` untouched and doesn't say in which direction,
    // so the token's own sign and exponent decide: "1e400" becomes infinity and "-1e-400" becomes
    // -0.0.
    if (error != std::errc::result_out_of_range)
        return number;
    const std::size_t exponent = token.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < token.size() && token[exponent + 1] == '-';
    const bool negative = token.starts_with('-');
    if (tiny)
        return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
}

// Builds the tree of values, noting the key path of every key that an object repeats.
class TreeBuilder final
{
public:
    // Collected instead of thrown, because a repeated key that is never read must not fail the
    // document.
    QSet<QString> repeated;

    QJsonObject object(simdjson::ondemand::object &members, const Path &path, int depth)
    {
        QJsonObject object;
        for (auto member : members) {
            simdjson::ondemand::field field;
            // Key first, then value: the on-demand parser only moves forward through the text.
            check(std::move(member).get(field));
            std::string_view key;
            check(field.unescaped_key().get(key));
            const Path at{&path, key};
            const QString name = JsonText::toQString(key);
            // Tested before the insert, which would replace the earlier value and hide the repeat.
            if (object.contains(name))
                repeated.insert(at.text());
            object.insert(name, value(field.value(), at, depth + 1));
        }
        return object;
    }

    QJsonValue value(simdjson::ondemand::value &item, const Path &path, int depth)
    {
        // Also bounds the recursion between value() and object(), so deep nesting ends in an error
        // and not in a stack overflow.
        if (depth >= JsonText::Document::maxDepth)
            JsonText::malformed(simdjson::DEPTH_ERROR);
        json_type type;
        check(item.type().get(type));
        switch (type) {
        case json_type::object: {
            simdjson::ondemand::object members;
            check(item.get_object().get(members));
            return object(members, path, depth);
        }
        case json_type::array: {
            simdjson::ondemand::array elements;
            check(item.get_array().get(elements));
            QJsonArray array;
            qsizetype index = 0;
            for (auto element : elements) {
                simdjson::ondemand::value inner;
                check(std::move(element).get(inner));
                array.append(value(inner, Path{&path, {}, index}, depth + 1));
                ++index;
            }
            return array;
        }
        case json_type::string: {
            std::string_view text;
            check(item.get_string().get(text));
            return JsonText::toQString(text);
        }
        case json_type::number: {
            // Read from the raw token because simdjson's own conversion refuses numbers beyond a
            // double's range. This way "1e400" remains valid JSON and matters only if its member
            // is read.
            const std::string_view token = JsonText::token(item);
            if (!JsonText::isNumber(token))
                JsonText::malformed(simdjson::NUMBER_ERROR);
            return numberOf(token);
        }
        case json_type::boolean: {
            const std::string_view literal = JsonText::token(item);
            // The type is judged from the first character alone, so a misspelt literal such as
            // "trux" gets this far.
            if (literal != "true" && literal != "false")
                JsonText::malformed(simdjson::T_ATOM_ERROR);
            return literal == "true";
        }
        case json_type::null:
            if (JsonText::token(item) != "null")
                JsonText::malformed(simdjson::N_ATOM_ERROR);
            return QJsonValue::Null;
        }
        Q_UNREACHABLE();
    }
};

} // namespace

JsonReader JsonReader::document(const QByteArray &bytes)
{
    JsonText::Document document(bytes);
    try {
        simdjson::ondemand::object root = document.root();
        TreeBuilder builder;
        const Path top;
        QJsonObject object = builder.object(root, top, 0);
        document.finish();
        JsonReader reader(std::move(object), QString());
        // Left null when nothing repeats, so member() usually tests just a pointer and builds no
        // path.
        if (!builder.repeated.isEmpty())
            reader.m_repeated = std::make_shared<const QSet<QString>>(std::move(builder.repeated));
        return reader;
    } catch (const DecodeError &) {
        // The first failure may hide broken text further on, so the whole text is checked again.
        // For `[1,2` this throws that the data isn't valid JSON; for `[1,2]` it returns and the
        // original "isn't a JSON object" is rethrown.
        document.checkWhole();
        throw;
    }
}

// A reader made this way has no set of repeats, so it reports no duplicates unless document() adds
// one.
JsonReader::JsonReader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{}

JsonReader::JsonReader(QJsonObject object, QString path, std::shared_ptr<const QSet<QString>> repeated)
    : m_object(std::move(object))
    , m_path(std::move(path))
    , m_repeated(std::move(repeated))
{}

QJsonValue JsonReader::member(const QString &key) const
{
    if (m_repeated && m_repeated->contains(keyPath(key)))
        fail(keyPath(key), DecodeError::Problem::duplicate);
    return m_object.value(key);
}

QString JsonReader::text(const QString &key) const
{
    return required(key, QJsonValue::String).toString();
}

std::optional<QString> JsonReader::optionalText(const QString &key) const
{
    const QJsonValue value = member(key);
    // QJsonObject gives an undefined value for a missing key, which is distinct from a null.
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
    const QJsonValue value = member(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::Double);
    const double number = value.toDouble();
    // Converting a double outside qint64's range is undefined, so the range is checked first.
    // 2^63 itself is a double, the first one that no longer fits.
    constexpr double limit = 0x1p63;
    // The infinities made by numberOf() are caught here too, before the cast.
    if (!(number >= -limit && number < limit))
        fail(keyPath(key), DecodeError::Problem::outOfRange);
    const auto integer = static_cast<qint64>(number);
    // The cast drops any fraction, so a changed value shows one was there: 1.5 becomes 1 and is
    // refused, while 1.0 and 1e3 pass as 1 and 1000.
    if (static_cast<double>(integer) != number)
        fail(keyPath(key), DecodeError::Problem::notWholeNumber);
    return integer;
}

JsonReader JsonReader::object(const QString &key) const
{
    return JsonReader(required(key, QJsonValue::Object).toObject(), keyPath(key), m_repeated);
}

std::optional<JsonReader> JsonReader::optionalObject(const QString &key) const
{
    const QJsonValue value = member(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::Object);
    return JsonReader(value.toObject(), keyPath(key), m_repeated);
}

std::optional<QList<QString>> JsonReader::optionalTextList(const QString &key) const
{
    const QJsonValue value = member(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    expectType(key, value, QJsonValue::Array);
    const QJsonArray array = value.toArray();
    QList<QString> texts;
    texts.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // A null element is refused as well. The path names the element, as in
        // "setup.channels[1]".
        if (!array.at(i).isString())
            fail(elementPath(key, i), DecodeError::Problem::notText);
        texts.append(array.at(i).toString());
    }
    return texts;
}

QJsonValue JsonReader::required(const QString &key, QJsonValue::Type type) const
{
    const QJsonValue value = member(key);
    // Missing and null are told apart before the type test, which would report both as the wrong
    // type.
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
    // The top-level reader has an empty path, so its keys get no leading dot.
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
