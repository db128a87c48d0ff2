/*
 * Turns Qt's request object into a plain Incoming value and builds the Reply values sent back.
 * Query strings and form bodies share one splitter, which differs only in its treatment of "+".
 * The form is parsed once in from(), while the query is split again from the stored URL on each
 * lookup.
 */
#include "HttpMessage.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QMetaEnum>

namespace {

// Splits "a=1&b=2" into decoded pairs; a pair without "=" has an empty value.
QList<QPair<QByteArray, QByteArray>> splitPairs(const QByteArray &text, bool plusIsSpace)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    // Splitting comes before decoding, so an encoded separator stays data: "a=1%262" gives the
    // value "1&2".
    for (QByteArray piece : text.split('&')) {
        if (piece.isEmpty())
            continue;
        // Done before percent-decoding, so that "a+b%2B" becomes "a b+" and the encoded plus
        // survives.
        if (plusIsSpace)
            piece.replace('+', ' ');
        // Only the first "=" divides: "a=b=c" has the value "b=c".
        const qsizetype equals = piece.indexOf('=');
        const QByteArray name = equals < 0 ? piece : piece.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1);
        pairs.append({QByteArray::fromPercentEncoding(name), QByteArray::fromPercentEncoding(value)});
    }
    return pairs;
}

Fields toFields(const QList<QPair<QByteArray, QByteArray>> &pairs)
{
    Fields fields;
    for (const auto &[name, value] : pairs) {
        const QString key = QString::fromUtf8(name);
        if (!fields.contains(key))
            fields.insert(key, QString::fromUtf8(value));
    }
    return fields;
}

// Null keeps an absent header apart from an empty one in the log.
QJsonValue optionalText(const std::optional<QByteArray> &value)
{
    return value ? QJsonValue(QString::fromUtf8(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

Incoming Incoming::from(const QHttpServerRequest &request)
{
    Incoming in;
    // The enum key is written like "Get", so it is upper-cased to match the "GET" and "POST"
    // comparisons. A value without a key becomes "UNKNOWN".
    const char *method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    in.method = QString::fromLatin1(method ? method : "Unknown").toUpper();
    in.url = request.url();
    in.path = in.url.path(QUrl::FullyDecoded);
    in.headers = request.headers();
    in.body = request.body();
    // Needs in.headers filled first. The prefix test lets a charset parameter follow; with other
    // content types the form stays empty.
    const std::optional<QByteArray> contentType = in.header("Content-Type");
    if (contentType && contentType->startsWith("application/x-www-form-urlencoded"))
        in.form = parseForm(in.body);
    return in;
}

std::optional<QByteArray> Incoming::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QByteArray> Incoming::queryBytes(const QString &name) const
{
    // The encoded form keeps "%26" distinct from a separating "&" until the pairs are split.
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const auto &[key, value] : splitPairs(query, false)) {
        if (QString::fromUtf8(key) == name)
            return value;
    }
    return std::nullopt;
}

QString Incoming::queryText(const QString &name) const
{
    // Absent and empty look the same here; use queryBytes where the difference matters.
    return QString::fromUtf8(queryBytes(name).value_or(QByteArray()));
}

QJsonObject Incoming::toLogEntry() const
{
    QJsonObject query;
    const Fields queryFields = toFields(splitPairs(url.query(QUrl::FullyEncoded).toUtf8(), false));
    for (auto it = queryFields.cbegin(); it != queryFields.cend(); ++it)
        query.insert(it.key(), it.value());
    QJsonObject formObject;
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        formObject.insert(it.key(), it.value());
    return {
        {"method", method},
        {"path", path},
        {"query", query},
        {"authorization", optionalText(header("Authorization"))},
        {"accept", optionalText(header("Accept"))},
        {"contentType", optionalText(header("Content-Type"))},
        {"form", formObject},
    };
}

Reply Reply::json(int status, const QJsonObject &object)
{
    return jsonBytes(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

Reply Reply::jsonBytes(int status, const QByteArray &body)
{
    return {status, "application/json; charset=utf-8", body, {}};
}

Reply Reply::html(int status, const QString &title, const QString &bodyHtml)
{
    // Only the title is escaped; callers must escape what they put into bodyHtml.
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                       "<body>\n%2\n</body></html>\n")
            .arg(title.toHtmlEscaped(), bodyHtml);
    return {status, "text/html; charset=utf-8", page.toUtf8(), {}};
}

Fields parseForm(const QByteArray &body)
{
    return toFields(splitPairs(body, true));
}
