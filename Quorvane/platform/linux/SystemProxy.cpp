#include "platform/linux/SystemProxy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The variable that names the proxy for a scheme, in the lower-case spelling tools agree on
// first. https never falls back to http_proxy: a proxy meant for plain requests is not assumed
// to tunnel.
std::optional<std::pair<QString, QString>> proxyVariable(const QString &scheme, const QProcessEnvironment &environment)
{
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString lower = scheme + QStringLiteral("_proxy");
    for (const QString &name : {lower, lower.toUpper()}) {
        const QString value = environment.value(name).trimmed();
        if (!value.isEmpty())
            return std::pair{name, value};
    }
    return std::nullopt;
}

QString noProxyList(const QProcessEnvironment &environment)
{
    const QString lower = environment.value(QStringLiteral("no_proxy"));
    return lower.isEmpty() ? environment.value(QStringLiteral("NO_PROXY")) : lower;
}

// "proxy:3128", "http://user:secret@proxy:3128", "socks5://proxy": a bare host means an HTTP
// proxy, and a missing port is the scheme's own. Nothing when the text names no proxy Qt can
// speak to: not one it cannot parse (an unencoded @ in the password), nor TLS to the proxy, nor
// SOCKS 4.
std::optional<QNetworkProxy> parseProxy(const QString &text)
{
    const QUrl url = QUrl(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("http"))
        return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(80)),
                             url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h") || scheme == QLatin1String("socks"))
        return QNetworkProxy(QNetworkProxy::Socks5Proxy, url.host(), quint16(url.port(1080)),
                             url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    return std::nullopt;
}

// Never the value itself: it may hold the proxy's password.
QString unreadable(const QString &variable)
{
    return QStringLiteral("The proxy in ") + variable
        + QStringLiteral(" can't be used. Write it as http://host:port or socks5://host:port, "
                         "with an @ or : in the password as %40 or %3A.");
}

bool matchesEntry(const QString &host, int port, QString entry)
{
    if (entry == QLatin1String("*"))
        return true;
    // An entry may carry a port ("host:8080", "[::1]:8080"); a bare IPv6 address has colons too.
    int entryPort = -1;
    const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && entry.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        entryPort = entry.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        entry.truncate(colon);
    } else if (entry.startsWith(QLatin1Char('[')) && colon > entry.indexOf(QLatin1Char(']'))) {
        bool ok = false;
        entryPort = entry.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        entry.truncate(colon);
    }
    if (entryPort >= 0 && entryPort != port)
        return false;
    if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
        entry = entry.mid(1, entry.size() - 2);

    const QHostAddress address(host);
    if (!address.isNull()) {
        if (entry.contains(QLatin1Char('/'))) {
            const std::pair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
            return subnet.second >= 0 && address.isInSubnet(subnet);
        }
        return address.isEqual(QHostAddress(entry));
    }
    // "example.com", ".example.com" and "*.example.com" all cover example.com's subdomains.
    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 1);
    if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    return !entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry));
}

int defaultPort(const QUrl &url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

QString kindName(QNetworkProxy::ProxyType type)
{
    return type == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5") : QStringLiteral("http");
}

} // namespace

bool SystemProxy::excluded(const QString &host, int port, const QString &noProxy)
{
    const QString lowerHost = host.toLower();
    const QStringList entries =
        noProxy.toLower().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return matchesEntry(lowerHost, port, entry); });
}

std::optional<QNetworkProxy> SystemProxy::fromEnvironment(const QUrl &url, const QProcessEnvironment &environment)
{
    const QString scheme = url.scheme().toLower();
    const auto variable = proxyVariable(scheme, environment);
    if (!variable)
        return std::nullopt;
    if (excluded(url.host(), defaultPort(url), noProxyList(environment)))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (const std::optional<QNetworkProxy> proxy = parseProxy(variable->second))
        return proxy;
    throw TransferError(unreadable(variable->first));
}

void SystemProxy::check(const QUrl &url)
{
    (void)fromEnvironment(url, QProcessEnvironment::systemEnvironment());
}

QList<QNetworkProxy> SystemProxy::queryProxy(const QNetworkProxyQuery &query)
{
    try {
        if (const auto proxy = fromEnvironment(query.url(), QProcessEnvironment::systemEnvironment()))
            return {*proxy};
    } catch (const TransferError &) {
        // Qt takes a caching proxy for another protocol for no HTTP request, so the request fails
        // ("No suitable proxy found"); an empty list would send it direct.
        return {QNetworkProxy(QNetworkProxy::FtpCachingProxy)};
    }
    return systemProxyForQuery(query);
}

QString SystemProxy::describe(const QUrl &url)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QNetworkProxy proxy;
    QString source = QStringLiteral("desktop settings");
    if (const auto variable = proxyVariable(url.scheme().toLower(), environment)) {
        try {
            proxy = *fromEnvironment(url, environment);
        } catch (const TransferError &) {
            return QStringLiteral("unusable (%1)").arg(variable->first);
        }
        source = excluded(url.host(), defaultPort(url), noProxyList(environment)) ? QStringLiteral("no_proxy")
                                                                                  : variable->first;
    } else {
        proxy = systemProxyForQuery(QNetworkProxyQuery(url)).value(0);
    }
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return QStringLiteral("none (%1)").arg(source);
    return QStringLiteral("%1 %2:%3 (%4)").arg(kindName(proxy.type()), proxy.hostName()).arg(proxy.port()).arg(source);
}
