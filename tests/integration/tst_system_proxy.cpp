/*
 * Checks how proxy settings in the environment are turned into a decision, and that real requests
 * obey it. The first two tables call SystemProxy directly with explicit values and touch no
 * network. The later tests set the variables of this process and send requests through NetworkHttp
 * to a demo service, with a small recording proxy or a deliberately unusable one in between.
 * Because the environment is shared by the whole process, it is changed through one helper that
 * clears all proxy variables first, and it is cleared again after each test.
 */
#include "Await.h"
#include "DemoService.h"
#include "platform/linux/NetworkHttp.h"
#include "platform/linux/SystemProxy.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A forwarding HTTP proxy on loopback: it takes absolute-form requests ("GET http://host:port/path
// HTTP/1.1"), records their request lines and relays them to the origin in origin form.
class LoopbackProxy final : public QObject
{
public:
    LoopbackProxy()
    {
        // Port 0 lets the system pick a free port, which port() then reports. A constructor can't
        // use QVERIFY to fail the test, so a proxy that can't listen ends the program.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("proxy did not listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // emptied each time.
            while (QTcpSocket *client = m_server.nextPendingConnection())
                relay(client);
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // Holds the first request line of each connection in the order of arrival, exactly as the
    // client sent it. Bytes that follow on the same connection are passed on without being
    // recorded.
    QStringList requestLines;

private:
    // Couples one client with one connection to the origin. The origin socket is a child of the
    // client and the buffer is deleted along with it, so deleting the client releases everything.
    // The first request line decides where to connect; from then on bytes are copied both ways
    // unread.
    void relay(QTcpSocket *client)
    {
        auto *origin = new QTcpSocket(client);
        // On the heap because it has to outlive this call: the readyRead handler collects into it
        // over several signals.
        auto *head = new QByteArray;
        connect(client, &QObject::destroyed, [head] { delete head; });
        connect(client, &QTcpSocket::readyRead, client, [=, this] {
            // The origin leaves the unconnected state once the request line has been handled. From
            // then on, later bytes such as the rest of the headers go straight through, even while
            // the connection is still being set up.
            if (origin->state() != QAbstractSocket::UnconnectedState) {
                origin->write(client->readAll());
                return;
            }
            head->append(client->readAll());
            // TCP may deliver the request line in pieces. Until its line end is there, the bytes
            // stay in the buffer and the next readyRead tries again.
            const qsizetype lineEnd = head->indexOf("\r\n");
            if (lineEnd < 0)
                return;
            const QList<QByteArray> line = head->left(lineEnd).split(' ');
            // A request line is method, target and version. Anything else can't be relayed, and
            // closing the connection makes the client's transfer fail.
            if (line.size() != 3)
                return client->close();
            requestLines.append(QString::fromLatin1(head->left(lineEnd)));
            const QUrl target(QString::fromLatin1(line.at(1)));
            QByteArray forwarded = line.at(0) + ' ' + target.path(QUrl::FullyEncoded).toLatin1();
            if (target.hasQuery())
                forwarded += '?' + target.query(QUrl::FullyEncoded).toLatin1();
            // The part from lineEnd on starts with the line break itself, so the headers received
            // so far, and any body, follow unchanged.
            forwarded += ' ' + line.at(2) + head->mid(lineEnd);
            origin->connectToHost(target.host(), quint16(target.port(80)));
            // Need not wait for the connection: after connectToHost the socket buffers what is
            // written and sends it once connected.
            origin->write(forwarded);
        });
        connect(origin, &QTcpSocket::readyRead, client, [=] { client->write(origin->readAll()); });
        // disconnectFromHost first sends what is still waiting to be written, so the end of the
        // response is not cut off when the origin closes first.
        connect(origin, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    QTcpServer m_server;
};

class SystemProxyTest final : public QObject
{
    Q_OBJECT

private:
    // Clears both spellings of each name before setting the given ones, so that neither the
    // settings of the machine running the tests nor those of an earlier call mix in. An empty map
    // just clears.
    static void setEnvironment(const QMap<QByteArray, QByteArray> &variables)
    {
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        for (auto it = variables.begin(); it != variables.end(); ++it)
            qputenv(it.key().constData(), it.value());
    }

private Q_SLOTS:
    // Also runs after a failed test and after each data row, so a proxy set by one test never
    // redirects the requests of the next.
    void cleanup() { setEnvironment({}); }

    // Each row is one host and port against a no_proxy list. A name entry covers the domain itself
    // and its subdomains, with or without a leading dot or star; address entries match exactly or
    // by subnet; an entry with a port applies to that port only.
    void excluded_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("noProxy");
        QTest::addColumn<bool>("excluded");

        QTest::newRow("empty list") << "example.com" << 443 << "" << false;
        QTest::newRow("star") << "example.com" << 443 << "*" << true;
        QTest::newRow("same host") << "example.com" << 443 << "example.com" << true;
        QTest::newRow("bare domain covers subdomains") << "api.example.com" << 443 << "example.com" << true;
        QTest::newRow("leading dot") << "api.example.com" << 443 << ".example.com" << true;
        QTest::newRow("leading star dot") << "api.example.com" << 443 << "*.example.com" << true;
        // The host does end in "example.com", but not after a dot. Comparing plain text endings
        // would wrongly exclude it.
        QTest::newRow("only whole labels") << "badexample.com" << 443 << "example.com" << false;
        QTest::newRow("case") << "API.Example.COM" << 443 << "example.com" << true;
        // Entries are separated by commas and the spaces around them don't count, so the second
        // entry here is "intra".
        QTest::newRow("list with spaces") << "intra" << 80 << "localhost, intra ,.corp" << true;
        QTest::newRow("port matches") << "example.com" << 8080 << "example.com:8080" << true;
        QTest::newRow("port differs") << "example.com" << 443 << "example.com:8080" << false;
        QTest::newRow("address") << "127.0.0.1" << 80 << "127.0.0.1" << true;
        QTest::newRow("other address") << "127.0.0.2" << 80 << "127.0.0.1" << false;
        // A /8 compares just the first 8 bits, the leading 10. In the next row that number is 11,
        // so the host lies outside.
        QTest::newRow("subnet") << "10.1.2.3" << 80 << "10.0.0.0/8" << true;
        QTest::newRow("outside subnet") << "11.1.2.3" << 80 << "10.0.0.0/8" << false;
        QTest::newRow("ipv6") << "::1" << 80 << "::1" << true;
        // An IPv6 address contains colons itself, so an entry with a port needs brackets to tell
        // the two apart.
        QTest::newRow("ipv6 with port") << "::1" << 8080 << "[::1]:8080" << true;
        QTest::newRow("domain entry never matches an address") << "10.1.2.3" << 80 << "example.com" << false;
        // Without its dot this entry is empty, and every host ends in an empty text. It has to
        // match nothing, not everything.
        QTest::newRow("lone dot") << "example.com" << 80 << "." << false;
    }

    void excluded()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, noProxy);
        QFETCH(bool, excluded);
        QCOMPARE(SystemProxy::excluded(host, port, noProxy), excluded);
    }

    // There are three outcomes to tell apart: no statement at all, an explicit decision to go
    // direct, and a proxy. For the first two the remaining columns are only fillers, which the
    // test does not compare.
    void fromEnvironment_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<int>("type"); // -1: the environment says nothing
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        // Not a value of the proxy type enum, which starts at 0, so it can't be confused with
        // NoProxy.
        const int none = -1;
        const int direct = QNetworkProxy::NoProxy;
        const int http = QNetworkProxy::HttpProxy;
        const int socks = QNetworkProxy::Socks5Proxy;
        QTest::newRow("nothing set") << "https://a.example" << QStringList{} << none << "" << 0 << ""
                                     << "";
        QTest::newRow("https") << "https://a.example" << QStringList{"https_proxy=http://sp:3129"} << http << "sp"
                               << 3129 << ""
                               << "";
        QTest::newRow("upper case") << "https://a.example" << QStringList{"HTTPS_PROXY=http://sp:3129"} << http << "sp"
                                    << 3129 << ""
                                    << "";
        // Both spellings are set to different proxies, which shows which one wins.
        QTest::newRow("lower case first")
            << "https://a.example" << QStringList{"HTTPS_PROXY=http://upper:1", "https_proxy=http://lower:2"} << http
            << "lower" << 2 << ""
            << "";
        QTest::newRow("http") << "http://a.example" << QStringList{"http_proxy=http://hp:3128"} << http << "hp" << 3128
                              << ""
                              << "";
        QTest::newRow("https does not take http_proxy")
            << "https://a.example" << QStringList{"http_proxy=http://hp:3128"} << none << "" << 0 << ""
            << "";
        // Read as a URL, "hp:3128" would have the scheme "hp" and no host. It has to be understood
        // as host and port of an HTTP proxy.
        QTest::newRow("no scheme") << "http://a.example" << QStringList{"http_proxy=hp:3128"} << http << "hp" << 3128
                                   << ""
                                   << "";
        QTest::newRow("no port") << "http://a.example" << QStringList{"http_proxy=http://hp"} << http << "hp" << 80
                                 << ""
                                 << "";
        // The @ of the password must be written as %40, since a plain one ends the credentials.
        // The proxy object gets the decoded "p@ss".
        QTest::newRow("credentials decoded")
            << "http://a.example" << QStringList{"http_proxy=http://me:p%40ss@hp:3128"} << http << "hp" << 3128 << "me"
            << "p@ss";
        // Without a port the default depends on the scheme: 1080 for SOCKS here, 80 for HTTP in
        // the row "no port".
        QTest::newRow("socks") << "https://a.example" << QStringList{"https_proxy=socks5h://sp"} << socks << "sp"
                               << 1080 << ""
                               << "";
        QTest::newRow("excluded") << "https://api.corp.example"
                                  << QStringList{"https_proxy=http://sp:3129", "no_proxy=corp.example"} << direct << ""
                                  << 0 << ""
                                  << "";
        // The URL names no port, so the 443 that https implies has to be used for the comparison
        // with the entry.
        QTest::newRow("excluded on its default port")
            << "https://a.example" << QStringList{"https_proxy=http://sp:3129", "NO_PROXY=a.example:443"} << direct
            << "" << 0 << ""
            << "";
        // A value of only spaces counts as not set, and not as a proxy that can't be used.
        QTest::newRow("blank") << "https://a.example" << QStringList{"https_proxy= "} << none << "" << 0 << ""
                               << "";
    }

    void fromEnvironment()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, variables);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);

        QProcessEnvironment environment;
        // Splits at the first equals sign only, so a value may contain more of them.
        for (const QString &variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        // The environment is passed in as an object, so this table neither reads nor changes the
        // variables of the process.
        const std::optional<QNetworkProxy> proxy = SystemProxy::fromEnvironment(QUrl(url), environment);
        QCOMPARE(proxy ? int(proxy->type()) : -1, type);
        // From here on there is a proxy to look at; the type compared above has already settled
        // the other two outcomes.
        if (!proxy || proxy->type() == QNetworkProxy::NoProxy)
            return;
        QCOMPARE(proxy->hostName(), host);
        QCOMPARE(int(proxy->port()), port);
        QCOMPARE(proxy->user(), user);
        QCOMPARE(proxy->password(), password);
    }

    // A set variable that names no proxy Qt can use fails the request, naming the variable and
    // never its value (which may hold a password), and nothing goes out, not even direct.
    void unusableProxyFailsTheRequest_data()
    {
        // The name varies between the rows because the message has to give the variable as it was
        // actually set, in upper or lower case.
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("unencoded @ in the password")
            << QByteArray("http_proxy") << QByteArray("http://me:p@ss@127.0.0.1:3128");
        // Ports are 16-bit numbers, so 65535 is the highest one possible.
        QTest::newRow("port out of range") << QByteArray("HTTP_PROXY") << QByteArray("http://127.0.0.1:99999");
        QTest::newRow("TLS to the proxy") << QByteArray("http_proxy") << QByteArray("https://127.0.0.1:3129");
        QTest::newRow("SOCKS 4") << QByteArray("http_proxy") << QByteArray("socks4://127.0.0.1:1080");
        QTest::newRow("no host") << QByteArray("http_proxy") << QByteArray("http://:3128");
    }

    void unusableProxyFailsTheRequest()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        // Running and reachable, so a request that wrongly went direct would get an answer instead
        // of an error.
        DemoService service;
        const QUrl status(service.baseURL() + QStringLiteral("/api/v1/status"));
        setEnvironment({{variable, value}});
        NetworkHttp http;
        QString line;
        // If nothing is thrown, line stays empty and the check of its beginning fails, so a
        // request that succeeds can't pass unnoticed.
        try {
            await(http.get(QNetworkRequest(status), HttpBounds::smallDocument()));
        } catch (const TransferError &error) {
            line = error.description();
        }
        QVERIFY2(line.startsWith(QStringLiteral("The proxy in %1 can't be used.").arg(QString::fromLatin1(variable))),
                 qPrintable(line));
        QVERIFY(!line.contains(QString::fromLatin1(value)));
        // The description has to remain a single line.
        QVERIFY(!line.contains(QLatin1Char('\n')));
        QCOMPARE(SystemProxy::describe(status), QStringLiteral("unusable (%1)").arg(QString::fromLatin1(variable)));

        // Should a request reach Qt without that check, Qt finds no proxy to use rather than none.
        QNetworkAccessManager network;
        // The manager takes ownership of the factory. This part goes round NetworkHttp to see what
        // SystemProxy itself tells Qt.
        network.setProxyFactory(new SystemProxy());
        QNetworkReply *reply = network.get(QNetworkRequest(status));
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }));
        QCOMPARE(reply->error(), QNetworkReply::ProxyNotFoundError);
        // Without a status code there was no HTTP response, so the request did not reach the
        // service.
        QVERIFY(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull());
        delete reply;
    }

    // The real client, the real service, and a real proxy between them.
    void requestsGoThroughTheProxy()
    {
        // Proves the route from both ends: the service gives the answer and the proxy keeps the
        // record. One NetworkHttp serves both requests although the variables change in between,
        // so they have to be read for each request and not once at construction.
        DemoService service;
        LoopbackProxy proxy;
        NetworkHttp http;
        const QUrl status(service.baseURL() + QStringLiteral("/api/v1/status"));

        setEnvironment({{"http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port())}});
        const HttpResponse proxied = await(http.get(QNetworkRequest(status), HttpBounds::smallDocument()));
        // The request carries no sign-in, so the service refuses it. The proxy never makes up a
        // status, which means that the 401 has come from the service through the proxy.
        QCOMPARE(proxied.status, 401);
        // The full URL in the request line is the form a client uses towards a proxy; a direct
        // request would carry only the path.
        QCOMPARE(proxy.requestLines, QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(status.toString())});
        QVERIFY(SystemProxy::describe(status).startsWith(
            QStringLiteral("http 127.0.0.1:%1 (http_proxy)").arg(proxy.port())));

        setEnvironment(
            {{"http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port())}, {"no_proxy", "127.0.0.1"}});
        const HttpResponse direct = await(http.get(QNetworkRequest(status), HttpBounds::smallDocument()));
        QCOMPARE(direct.status, 401);
        // Still the one line from before: the second request was answered without passing the
        // proxy.
        QCOMPARE(proxy.requestLines.size(), 1);
        QCOMPARE(SystemProxy::describe(status), QStringLiteral("none (no_proxy)"));
    }

    // A proxy that is named but not there fails the transfer instead of quietly going direct.
    void absentProxyFailsTheTransfer()
    {
        // Reachable throughout, so falling back to a direct connection would succeed and the
        // expected exception would not come.
        DemoService service;
        // Listens only to obtain a port that is free, then closes it so that connections to it are
        // refused. The number has to be read before close(), after which serverPort() gives 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QByteArray port = QByteArray::number(closed.serverPort());
        closed.close();
        setEnvironment({{"http_proxy", "http://127.0.0.1:" + port}});
        NetworkHttp http;
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            await(http.get(QNetworkRequest(QUrl(service.baseURL() + QStringLiteral("/api/v1/status"))),
                           HttpBounds::smallDocument())));
    }
};

// The sockets and the network manager need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(SystemProxyTest)
#include "tst_system_proxy.moc"
