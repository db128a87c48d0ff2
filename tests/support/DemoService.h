#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// The demo service as a real peer: a child process on a free loopback port, steered through
// its control endpoint.
class DemoService final
{
public:
    explicit DemoService(const QStringList &arguments = {QStringLiteral("--scenario"), QStringLiteral("calm")});
    ~DemoService();

    [[nodiscard]] QString baseURL() const { return m_baseURL; }
    // A config.json whose service and identity platform are this process.
    [[nodiscard]] QByteArray configJson() const;

    // POSTs a control request and returns the HTTP status.
    int control(const QString &path, const QByteArray &body = {});
    int control(const QString &path, const QJsonObject &body);
    // Every request the service has seen since start or reset, oldest first.
    [[nodiscard]] QJsonArray requests();
    // The paths of those requests.
    [[nodiscard]] QStringList requestPaths();

    // Signs in to this service through the real code flow, the browser consenting at once, and
    // leaves the refresh token in the desktop's secret store, as `quorvane sign-in` would. The
    // signed-in user's name, absent when the sign-in failed.
    [[nodiscard]] std::optional<QString> storeSignIn() const;

private:
    QProcess m_process;
    QString m_baseURL;
};
