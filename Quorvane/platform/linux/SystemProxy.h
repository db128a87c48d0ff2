#pragma once

#include "platform/Http.h"

#include <QNetworkProxyFactory>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <optional>

// The proxy every request goes through, as the user's session sets it. The variables a terminal
// sets (https_proxy, http_proxy, no_proxy, in either case) come first, read the way command-line
// tools read them; without them, the desktop's own proxy settings, which Qt reads through
// libproxy.
class SystemProxy final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // What the environment says for this address: a proxy, or NoProxy when no_proxy excludes the
    // address; nothing when no variable covers its scheme. A covering variable that names no proxy
    // Qt can use throws TransferError naming the variable: its requests never go direct.
    [[nodiscard]] static std::optional<QNetworkProxy> fromEnvironment(const QUrl &url,
                                                                      const QProcessEnvironment &environment);
    // Throws that TransferError for this address, before anything is sent.
    static void check(const QUrl &url);
    // Whether a no_proxy list excludes this host and port.
    [[nodiscard]] static bool excluded(const QString &host, int port, const QString &noProxy);
    // The proxy used for this address, for people: "none" or "http proxy.example:3128 (https_proxy)".
    // Never the proxy's user name or password.
    [[nodiscard]] static QString describe(const QUrl &url);
};
