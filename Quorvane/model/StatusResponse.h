#pragma once

#include "model/Severity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The status document: the organisation's providers and its active incidents. Plain values,
// decoded once and never changed. Timestamps stay texts (see ISO).

struct OpenItem
{
    QString title; // also the item's identity within its provider
    std::optional<QString> url;
    std::optional<QString> severity;
};

struct Provider
{
    QString key; // identity
    QString name;
    std::optional<QString> page;
    QString state; // "operational", "incident", "feed_down", "disabled", "not_configured", or other
    QList<OpenItem> open;
    std::optional<QString> lastError;
    std::optional<QString> lastOk;
};

struct ActiveIncident
{
    QString provider;
    QString id;
    QString title;
    std::optional<QString> url;
    std::optional<QString> severity;
};

struct HistoryItem
{
    QString ts;
    QString kind;
    QString provider;
    QString title;
    std::optional<QString> url;
    std::optional<QString> severity;

    // The four texts joined with no separator.
    [[nodiscard]] QString identity() const { return ts + provider + title + kind; }
};

struct StatusResponse
{
    std::optional<QString> lastRun;
    std::optional<QList<QString>> channels;
    QList<Provider> providers;
    QList<ActiveIncident> activeIncidents;
    std::optional<QList<HistoryItem>> history;
    std::optional<QString> user;
};

// Throws DecodeError.
[[nodiscard]] StatusResponse decodeStatusResponse(const QByteArray &body);

// The highest severity among the provider's open items; info when it has none.
[[nodiscard]] Severity worst(const Provider &provider);
