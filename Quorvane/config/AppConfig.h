#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The bundle's "config.json": the app's registration at the identity platform and the
// monitoring service it talks to. Loaded once at start-up, never changed.
struct AppConfig
{
    QString clientId;
    QString apiScope;
    QString baseURL; // written without a trailing slash

    // Service addresses are the base address text followed by the path, with no normalisation.
    [[nodiscard]] QString address(const QString &path) const { return baseURL + path; }
    [[nodiscard]] QString statusURL() const { return address(QStringLiteral("/api/v1/status")); }
    [[nodiscard]] QString portalURL() const { return address(QStringLiteral("/api/portal")); }
    // The scope asked for at sign-in and on every token request.
    [[nodiscard]] QString scope() const { return apiScope + QStringLiteral(" offline_access openid profile"); }
};

// Throws DecodeError.
[[nodiscard]] AppConfig decodeAppConfig(const QByteArray &json);

// The identity-provider origin: the optional "authority" text of "config.json", else the
// built-in default. Read apart from AppConfig, whose keys are fixed.
[[nodiscard]] QString authorityFrom(const QByteArray &json);
