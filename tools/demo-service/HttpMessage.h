#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

class QHttpServerRequest;

// Decoded fields of a query or form body; the first occurrence of a name wins.
using Fields = QMap<QString, QString>;

// One request as the demo service sees it, read once from the server's request object.
struct Incoming final
{
    [[nodiscard]] static Incoming from(const QHttpServerRequest &request);

    // Header value by case-insensitive name; empty optional when the header is absent.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    // The query value as raw bytes, percent-decoded; a "+" stays a plus sign.
    [[nodiscard]] std::optional<QByteArray> queryBytes(const QString &name) const;
    [[nodiscard]] QString queryText(const QString &name) const;
    // Entry of the request log served by /control/requests.
    [[nodiscard]] QJsonObject toLogEntry() const;

    QString method;
    QString path;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Fields form;
};

// Answer computed before it is written, so it can wait for a fault's delay.
struct Reply final
{
    [[nodiscard]] static Reply json(int status, const QJsonObject &object);
    [[nodiscard]] static Reply jsonBytes(int status, const QByteArray &body);
    [[nodiscard]] static Reply html(int status, const QString &title, const QString &bodyHtml);

    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// application/x-www-form-urlencoded: "+" means space, then percent-decoding.
[[nodiscard]] Fields parseForm(const QByteArray &body);
