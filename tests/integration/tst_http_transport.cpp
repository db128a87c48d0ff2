#include "Auth/Auth.h"
#include "Auth/AuthError.h"
#include "Await.h"
#include "FakePlatform.h"
#include "RawHttpServer.h"
#include "platform/linux/NetworkHttp.h"
#include "store/ServiceClient.h"

#include <QTest>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

const QByteArray smallJson = R"({"providers":[],"active_incidents":[]})";
const QString notInTime = QStringLiteral("The server didn't answer in time.");
const QString redirected = QStringLiteral("The server sent the request to another address, which Quorvane doesn't follow.");

// How a call ended: the body, or the line of the error it threw.
struct Outcome
{
    enum class Kind { body, transfer, auth } kind;
    QString text;
};

template<typename Call>
Outcome outcomeOf(Call call)
{
    try {
        return {Outcome::Kind::body, QString::fromUtf8(call())};
    } catch (const TransferError &error) {
        return {Outcome::Kind::transfer, error.description()};
    } catch (const AuthError &error) {
        return {Outcome::Kind::auth, error.description()};
    }
}

// Writes one byte every `intervalMs`, under the promise of many.
void drip(QTcpSocket *socket, int intervalMs)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
    timer->start(intervalMs);
}

// Writes an answer with no length that never ends.
void stream(QTcpSocket *socket)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    const QByteArray chunk(64 * 1024, ' ');
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
        if (socket->bytesToWrite() < chunk.size())
            socket->write(chunk);
    });
    socket->write(chunk);
}

} // namespace

Q_DECLARE_METATYPE(Outcome::Kind)

// The HTTP transport under servers that break the rules: every failure to complete a transfer
// is a transfer error, every read is bounded in size and time, and tokens stay with the origin
// they were meant for.
class HttpTransportTest final : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<NetworkHttp> m_http = std::make_shared<NetworkHttp>();

    Outcome serviceGet(const QString &address, HttpBounds bounds = HttpBounds::smallDocument())
    {
        const ServiceClient client(m_http);
        return outcomeOf([&] { return await(client.get(address, QStringLiteral("secret-token"), bounds)); });
    }

private Q_SLOTS:
    void transferErrorWinsOverStatus_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Outcome::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("200 cut short after the headers")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n" + smallJson)
            << Outcome::Kind::transfer << QString();
        QTest::newRow("503 cut short after the headers")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5000\r\n\r\n{}") << Outcome::Kind::transfer
            << QString();
        QTest::newRow("complete 503 is an answer")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\n{}") << Outcome::Kind::auth
            << QStringLiteral("Quorvane service returned HTTP 503. Will retry.");
        QTest::newRow("complete 200 is the body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(smallJson.size()) + "\r\n\r\n" + smallJson)
            << Outcome::Kind::body << QString::fromUtf8(smallJson);
    }

    void transferErrorWinsOverStatus()
    {
        QFETCH(QByteArray, answer);
        RawHttpServer server([answer](QTcpSocket *socket, const QByteArray &) {
            socket->write(answer);
            socket->disconnectFromHost();
        });
        const Outcome outcome = serviceGet(server.baseURL() + QStringLiteral("/api/v1/status"));
        QTEST(outcome.kind, "kind");
        QFETCH(QString, text);
        if (!text.isEmpty())
            QCOMPARE(outcome.text, text);
        QVERIFY(!outcome.text.isEmpty());
    }

    void everyRequestEndsInTime_data()
    {
        QTest::addColumn<int>("dripIntervalMs");
        QTest::addColumn<int>("inactivityMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("silent past the inactivity limit") << 0 << 300 << 60'000;
        QTest::newRow("a byte every 100 ms past the deadline") << 100 << 30'000 << 1'000;
    }

    void everyRequestEndsInTime()
    {
        QFETCH(int, dripIntervalMs);
        QFETCH(int, inactivityMs);
        QFETCH(int, deadlineMs);
        RawHttpServer server([dripIntervalMs](QTcpSocket *socket, const QByteArray &) {
            if (dripIntervalMs > 0)
                drip(socket, dripIntervalMs);
        });
        QNetworkRequest request(QUrl(server.baseURL() + QStringLiteral("/api/v1/status")));
        request.setTransferTimeout(inactivityMs);
        const Outcome outcome = outcomeOf([&] {
            return await(m_http->get(request, HttpBounds{1024 * 1024, std::chrono::milliseconds(deadlineMs)})).body;
        });
        QCOMPARE(int(outcome.kind), int(Outcome::Kind::transfer));
        QCOMPARE(outcome.text, notInTime);
    }

    void answersPastTheirBoundFail_data()
    {
        QTest::addColumn<bool>("statusDocument");
        QTest::addColumn<qint64>("size"); // -1: no length given, and no end
        QTest::addColumn<bool>("fails");
        QTest::newRow("small document of 2 MB") << false << qint64(2 << 20) << true;
        QTest::newRow("small document without end") << false << qint64(-1) << true;
        QTest::newRow("status document without end") << true << qint64(-1) << true;
        QTest::newRow("status document of 2 MB is within its bound") << true << qint64(2 << 20) << false;
    }

    void answersPastTheirBoundFail()
    {
        QFETCH(bool, statusDocument);
        QFETCH(qint64, size);
        QFETCH(bool, fails);
        RawHttpServer server([size](QTcpSocket *socket, const QByteArray &) {
            if (size < 0)
                return stream(socket);
            RawHttpServer::reply(socket, "200 OK", "[" + QByteArray(size - 2, ' ') + "]");
        });
        const HttpBounds bounds = statusDocument ? HttpBounds::statusDocument() : HttpBounds::smallDocument();
        const Outcome outcome = serviceGet(server.baseURL() + QStringLiteral("/api/v1/status"), bounds);
        if (!fails) {
            QCOMPARE(int(outcome.kind), int(Outcome::Kind::body));
            QCOMPARE(outcome.text.size(), size);
            return;
        }
        QCOMPARE(int(outcome.kind), int(Outcome::Kind::transfer));
        QCOMPARE(outcome.text, QStringLiteral("The server's answer was larger than %1 MB.").arg(statusDocument ? 32 : 1));
    }

    void bearerTokenStaysWithItsOrigin_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("302 to another origin") << QByteArray("302 Found") << false;
        QTest::newRow("307 to another origin") << QByteArray("307 Temporary Redirect") << false;
        QTest::newRow("308 to another origin") << QByteArray("308 Permanent Redirect") << false;
        QTest::newRow("302 within the origin is followed") << QByteArray("302 Found") << true;
    }

    void bearerTokenStaysWithItsOrigin()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, sameOrigin);
        RawHttpServer elsewhere([](QTcpSocket *socket, const QByteArray &) {
            RawHttpServer::reply(socket, "200 OK", smallJson);
        });
        QString target;
        RawHttpServer service([&](QTcpSocket *socket, const QByteArray &head) {
            if (head.startsWith("GET /moved "))
                return RawHttpServer::reply(socket, "200 OK", smallJson);
            RawHttpServer::reply(socket, status, "{}", "Location: " + target.toUtf8() + "\r\n");
        });
        target = (sameOrigin ? service.baseURL() : elsewhere.baseURL()) + QStringLiteral("/moved");

        const Outcome outcome = serviceGet(service.baseURL() + QStringLiteral("/api/v1/status"));

        QVERIFY(elsewhere.heads().isEmpty());
        if (sameOrigin) {
            QCOMPARE(int(outcome.kind), int(Outcome::Kind::body));
            QCOMPARE(service.heads().size(), 2);
            QVERIFY(service.heads().last().contains("\r\nAuthorization: Bearer secret-token\r\n"));
        } else {
            QCOMPARE(int(outcome.kind), int(Outcome::Kind::transfer));
            QCOMPARE(outcome.text, redirected);
        }
    }

    void tokenRequestFollowsNoRedirect_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("307 to another origin") << false;
        QTest::newRow("307 within the origin") << true;
    }

    void tokenRequestFollowsNoRedirect()
    {
        QFETCH(bool, sameOrigin);
        const QByteArray issued = R"({"access_token":"stolen","refresh_token":"planted","expires_in":3600})";
        RawHttpServer elsewhere([&](QTcpSocket *socket, const QByteArray &) { RawHttpServer::reply(socket, "200 OK", issued); });
        QString target;
        RawHttpServer identity([&](QTcpSocket *socket, const QByteArray &head) {
            if (head.startsWith("POST /moved "))
                return RawHttpServer::reply(socket, "200 OK", issued);
            RawHttpServer::reply(socket, "307 Temporary Redirect", "{}", "Location: " + target.toUtf8() + "\r\n");
        });
        target = (sameOrigin ? identity.baseURL() : elsewhere.baseURL()) + QStringLiteral("/moved");

        FakePlatform fake;
        fake.keychain->set(QStringLiteral("stored-refresh-token"), QStringLiteral("refresh_token"));
        Auth auth(AppConfig{QStringLiteral("client"), QStringLiteral("api://scope"), identity.baseURL()}, identity.baseURL(),
                  fake.platform());
        const Outcome outcome = outcomeOf([&] { return await(auth.token()).toUtf8(); });

        QCOMPARE(int(outcome.kind), int(Outcome::Kind::transfer));
        QCOMPARE(outcome.text, redirected);
        QCOMPARE(identity.heads().size(), 1);
        QVERIFY(elsewhere.heads().isEmpty());
        QCOMPARE(fake.keychain->get(QStringLiteral("refresh_token")), QStringLiteral("stored-refresh-token"));
    }
};

QTEST_GUILESS_MAIN(HttpTransportTest)
#include "tst_http_transport.moc"
