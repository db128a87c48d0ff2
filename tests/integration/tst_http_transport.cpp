/*
 * Runs the HTTP transport, alone and beneath the service client and the sign-in code, against
 * small local servers that cut answers short, flood, stall or redirect. A handler given to the
 * server writes raw bytes to the socket, the call is awaited, and outcomeOf() folds what came back
 * or was thrown into an Outcome that the test compares. The data functions pair a misbehaving
 * answer with the expected ending, and most tables include rows that must succeed, so that a
 * transport which refused everything would fail too. One transport object serves all the tests, so
 * its state carries over from one to the next. The memory test also depends on order: reset the
 * peak, note the present size, run the transfer, then read the peak.
 */
#include "Await.h"
#include "FakePlatform.h"
#include "RawHttpServer.h"
#include "auth/Auth.h"
#include "auth/AuthError.h"
#include "platform/linux/NetworkHttp.h"
#include "store/ServiceClient.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <malloc.h>
#include <zlib.h>

namespace {

using namespace std::chrono_literals;

// Serves both as a complete body and, at 38 bytes, as the start of a body whose headers promise
// 5000.
const QByteArray smallJson = R"({"providers":[],"active_incidents":[]})";
// This text and the next are compared whole with the error's description, so rewording the message
// in the transport means changing it here too.
const QString notInTime = QStringLiteral("The server didn't answer in time.");
const QString redirected =
    QStringLiteral("The server sent the request to another address, which Quorvane doesn't follow.");

// How a call ended: the body, or the line of the error it threw.
struct Outcome
{
    // The two error kinds are kept apart because the tests turn on the difference: transfer means
    // no complete answer was accepted, while auth is what a complete 503 ends in.
    enum class Kind { body, transfer, auth } kind;
    QString text;
};

// The call has to run inside this function, since await() throws from within it; that is why
// callers pass a lambda and not a finished result. Exceptions of other types pass through and fail
// the test.
template <typename Call>
Outcome outcomeOf(Call call)
{
    try {
        // Decoding makes text.size() a count of UTF-16 units. It equals the number of bytes
        // received only because the bodies whose size is checked are plain ASCII.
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
    // At one byte per 100 ms the promised 100,000 bytes would take 10,000 seconds, so the client's
    // limits end the transfer long before the body does.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
    // The socket owns the timer, so the dripping stops when the socket is destroyed and the lambda
    // can't write to a dead one.
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
    timer->start(intervalMs);
}

// Writes an answer with no length that never ends.
void stream(QTcpSocket *socket)
{
    // With neither a length nor chunks, the body ends only when the connection closes, which this
    // side never does. The client can't tell from the headers that the answer is too large and has
    // to count what arrives.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    const QByteArray chunk(64 * 1024, ' ');
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
        // Refilling only when less than one chunk is queued keeps the server's own queue under two
        // chunks, 128 KiB, however slowly the client reads.
        if (socket->bytesToWrite() < chunk.size())
            socket->write(chunk);
    });
    // The first write starts the cycle: bytesWritten comes only after something was sent.
    socket->write(chunk);
}

// Writes `chunks` 1-byte chunks (a multiple of 10,000) as fast as the client takes them, then
// the last chunk when `ends`; otherwise it holds the connection open.
void chunkFlood(QTcpSocket *socket, qint64 chunks, bool ends)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    // A chunk is six bytes on the wire for one byte of body, so a block is 60,000 bytes carrying
    // 10,000. A flood of 600,000 chunks is 60 blocks, or 3.6 MB sent for 600 KB of body.
    const QByteArray block = QByteArray("1\r\nx\r\n").repeated(10'000);
    // The count is shared because the lambda is copied into the connection: the direct call at the
    // end and the later signals must count down the same number.
    auto blocks = std::make_shared<qint64>(chunks / 10'000);
    const auto more = [=] {
        // Stops once the blocks are used up, and otherwise waits until less than one block is
        // queued. The server lives in the measured process, so an unlimited queue here would show
        // up as memory growth of the client.
        if (*blocks == 0 || socket->bytesToWrite() >= block.size())
            return;
        socket->write(block);
        // The count falls to zero once, so the closing chunk is written once. Without `ends`
        // nothing follows the last block, and the client must end the transfer by its own bound.
        if (--*blocks == 0 && ends) {
            socket->write("0\r\n\r\n");
            // Closes only after the queued bytes are sent, so the last blocks and the closing
            // chunk still reach the client.
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

// Writes header lines for ever.
void headerFlood(QTcpSocket *socket)
{
    socket->write("HTTP/1.1 200 OK\r\n");
    // A line is 1013 bytes and a block holds 64 of them, 64,832 bytes. The empty line that would
    // end the headers never comes, so no body byte is ever counted against the body's bound.
    const QByteArray block = QByteArray("X-Padding: ").append(1000, 'a').append("\r\n").repeated(64);
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, block] {
        if (socket->bytesToWrite() < block.size())
            socket->write(block);
    });
    socket->write(block);
}

// The process's resident memory, now or at its peak since resetPeakMemory(), in bytes.
qint64 memory(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("no /proc/self/status");
    // The line looks like "VmRSS:     1234 kB". What follows the colon is trimmed, the part before
    // the next space is the number, and times 1024 it gives bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    qFatal("no %s in /proc/self/status", field.constData());
}

// Hands the heap's free pages back first, so the peak shows this flood and not the reuse of an
// earlier one's pages.
void resetPeakMemory()
{
    malloc_trim(0);
    // This write sets the kernel's peak, VmHWM, back to the present resident size. Without it the
    // peak of an earlier row or test would be counted again.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        qFatal("cannot reset the peak memory");
}

// `size` zero bytes, deflated in the zlib wrapping (windowBits 15) or the gzip one (31).
QByteArray deflatedZeros(qint64 size, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    // The input is fed from one 1 MiB block of zeros used again and again, so the uncompressed
    // size is never held in memory.
    QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // For 24 MiB this runs 24 rounds and the last one leaves 0, which selects Z_FINISH. For 1000
    // bytes the first round is already the last.
    for (qint64 left = size;;) {
        const qint64 take = std::min<qint64>(left, zeros.size());
        left -= take;
        stream.next_in = reinterpret_cast<Bytef *>(zeros.data());
        stream.avail_in = uInt(take);
        // A full output buffer may mean that more is waiting, so deflate runs again with an empty
        // buffer. The round is over once it leaves room, and by then it has taken all the input.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            // Only the filled part is kept: the buffer's size less the room deflate left in it.
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        if (left == 0)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// A zstd frame of `blocks` times 128 KiB of zero bytes, each block a run of four bytes.
QByteArray zstdZeros(int blocks)
{
    QByteArray frame = QByteArray::fromHex("28b52ffd" // magic number
                                           "00" // no content size, no checksum
                                           "38"); // a 128 KiB window
    for (int i = 0; i < blocks; ++i) {
        // 21 bits of size, the block type (1: one byte repeated), and whether it is the last.
        const quint32 header = (128 * 1024) << 3 | 1 << 1 | (i + 1 == blocks ? 1 : 0);
        // The header goes out with its lowest byte first, 02 00 10 for a middle block, followed by
        // the one byte to repeat. 24 MiB take 192 blocks, so the whole frame is 6 + 192 * 4 = 774
        // bytes.
        frame += char(header & 0xff);
        frame += char(header >> 8 & 0xff);
        frame += char(header >> 16 & 0xff);
        frame += '\0';
    }
    return frame;
}

// Content-Length counts the compressed bytes, as HTTP wants it. The answer is complete on the
// wire, so a failure can only come from decoding it.
QByteArray encoded(const QByteArray &encoding, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Encoding: " + encoding + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// The caller writes the chunk sizes and the closing chunk itself, which lets a row send sizes that
// are not valid.
QByteArray chunked(const QByteArray &chunks)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

} // namespace

// Lets the kind travel through the test tables, and has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Outcome::Kind)

// The HTTP transport under servers that break the rules: every failure to complete a transfer
// is a transfer error, every read is bounded in size and time, and tokens stay with the origin
// they were meant for.
class HttpTransportTest final : public QObject
{
    Q_OBJECT

private:
    // Shared by every test function and row, so connections and kept memory from one can still
    // matter in the next.
    std::shared_ptr<NetworkHttp> m_http = std::make_shared<NetworkHttp>();

    // Goes through the service client, so the bearer token and the client's handling of statuses
    // are tested along with the transport.
    Outcome serviceGet(const QString &address, HttpBounds bounds = HttpBounds::smallDocument())
    {
        const ServiceClient client(m_http);
        // A request ends by its own deadline; reading 32 MB under AddressSanitizer takes longer
        // than the usual wait.
        return outcomeOf([&] {
            return await(client.get(address, QStringLiteral("secret-token"), bounds), bounds.deadline + awaitTimeout);
        });
    }

private Q_SLOTS:
    void transferErrorWinsOverStatus_data()
    {
        // An empty text in a row means that the wording is left open; the test then asks only that
        // there is one.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Outcome::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("200 cut short after the headers") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n" + smallJson)
                                                         << Outcome::Kind::transfer << QString();
        QTest::newRow("503 cut short after the headers")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5000\r\n\r\n{}")
            << Outcome::Kind::transfer << QString();
        QTest::newRow("complete 503 is an answer")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\n{}") << Outcome::Kind::auth
            << QStringLiteral("Quorvane service returned HTTP 503. Will retry.");
        QTest::newRow("complete 200 is the body") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(smallJson.size()) + "\r\n\r\n" + smallJson)
                                                  << Outcome::Kind::body << QString::fromUtf8(smallJson);
    }

    void transferErrorWinsOverStatus()
    {
        QFETCH(QByteArray, answer);
        RawHttpServer server([answer](QTcpSocket *socket, const QByteArray &) {
            socket->write(answer);
            // Closing right after the answer tells the client at once that bytes are missing. With
            // the connection left open, the short rows would end by a timeout and not by the cut.
            socket->disconnectFromHost();
        });
        const Outcome outcome = serviceGet(server.baseURL() + QStringLiteral("/api/v1/status"));
        QTEST(outcome.kind, "kind");
        QFETCH(QString, text);
        if (!text.isEmpty())
            QCOMPARE(outcome.text, text);
        QVERIFY(!outcome.text.isEmpty());
    }

    // Qt reports a decompression bomb or a garbled chunk size beside the status that came first:
    // a 200 whose body was cut short or is missing.
    void failedTransfersAreNeverAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Outcome::Kind>("kind");
        QTest::addColumn<QByteArray>("body");
        const Outcome::Kind failed = Outcome::Kind::transfer;
        const qint64 bomb = qint64(24) << 20; // past the 10 MB after which Qt checks the ratio
        QTest::newRow("gzip bomb") << encoded("gzip", deflatedZeros(bomb, 31)) << failed << QByteArray();
        QTest::newRow("deflate bomb") << encoded("deflate", deflatedZeros(bomb, 15)) << failed << QByteArray();
        // The size is divided by the 128 KiB a block stands for, which gives 192 blocks.
        QTest::newRow("zstd bomb") << encoded("zstd", zstdZeros(int(bomb / (128 * 1024)))) << failed << QByteArray();
        // One followed by sixteen zeros in hex is 2 to the power of 64, one more than an unsigned
        // 64-bit number can hold.
        QTest::newRow("chunk size past 64 bits")
            << chunked("10000000000000000\r\n{}\r\n0\r\n\r\n") << failed << QByteArray();
        QTest::newRow("negative chunk size") << chunked("-2\r\n{}\r\n0\r\n\r\n") << failed << QByteArray();
        QTest::newRow("chunk size that isn't hex") << chunked("zz\r\n{}\r\n0\r\n\r\n") << failed << QByteArray();
        // The encodings are live: the rows above fail on their bombs, not on an unknown encoding.
        QTest::newRow("small gzip answer")
            << encoded("gzip", deflatedZeros(1000, 31)) << Outcome::Kind::body << QByteArray(1000, '\0');
        QTest::newRow("small zstd answer")
            << encoded("zstd", zstdZeros(1)) << Outcome::Kind::body << QByteArray(128 * 1024, '\0');
        QTest::newRow("whole chunks") << chunked("2\r\n{}\r\n0\r\n\r\n") << Outcome::Kind::body << QByteArray("{}");
    }

    void failedTransfersAreNeverAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        RawHttpServer server([answer](QTcpSocket *socket, const QByteArray &) {
            socket->write(answer);
            socket->disconnectFromHost();
        });
        // A bound well past Qt's bomb guard, as the status document and the download have.
        const HttpBounds bounds{qint64(512) << 20, std::chrono::seconds(60)};
        const Outcome outcome = outcomeOf([&] {
            return await(m_http->get(QNetworkRequest(QUrl(server.baseURL() + QStringLiteral("/x"))), bounds)).body;
        });
        QTEST(outcome.kind, "kind");
        // The body column means something only for rows that succeed. For the others it is empty
        // and the error just has to have a text.
        if (outcome.kind == Outcome::Kind::body)
            QCOMPARE(outcome.text.toUtf8(), body);
        else
            QVERIFY(!outcome.text.isEmpty());
    }

    // Qt keeps what it has received and not yet handed over; those bytes count against the
    // process's memory however small the pieces they came in.
    void floodsStayWithinMemory_data()
    {
        QTest::addColumn<int>("flood");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<Outcome::Kind>("kind");
        QTest::addColumn<qint64>("bodyBytes");
        // The test function can't see these names and compares with the numbers 1 and 2, so the
        // order here must stay as it is.
        enum { oneByteChunks, oneByteChunksThatEnd, headerLines };
        // 600,000 bytes of body pass the bound of 262,144, and the server then holds the
        // connection open, so it isn't the end of the answer that ends the transfer.
        QTest::newRow("1-byte chunks past a 256 KB bound")
            << int(oneByteChunks) << qint64(256 * 1024) << 60'000 << Outcome::Kind::transfer << qint64(0);
        QTest::newRow("1-byte chunks of a 600 KB download")
            << int(oneByteChunksThatEnd) << (qint64(512) << 20) << 60'000 << Outcome::Kind::body << qint64(600'000);
        // Only the deadline is short here, because header lines add nothing to the body and may
        // run until time is up.
        QTest::newRow("endless header lines") << int(headerLines) << HttpBounds::smallDocument().maxBytes << 3'000
                                              << Outcome::Kind::transfer << qint64(0);
    }

    void floodsStayWithinMemory()
    {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        // The sanitizer keeps freed memory aside (its quarantine) and runs the flood several
        // times slower: the peak it shows is its own, and the deadline ends the download first.
        QSKIP("peak memory under AddressSanitizer measures the sanitizer");
#endif
#endif
        QFETCH(int, flood);
        QFETCH(qint64, maxBytes);
        QFETCH(int, deadlineMs);
        QFETCH(qint64, bodyBytes);
        RawHttpServer server([flood](QTcpSocket *socket, const QByteArray &) {
            if (flood == 2)
                headerFlood(socket);
            else
                chunkFlood(socket, 600'000, flood == 1);
        });
        resetPeakMemory();
        // Read after the reset and before the request, so the difference to the later peak is what
        // this transfer added, server included.
        const qint64 before = memory("VmRSS");
        const Outcome outcome = outcomeOf([&] {
            const HttpBounds bounds{maxBytes, std::chrono::milliseconds(deadlineMs)};
            // A flood may run until its deadline ends it.
            return await(m_http->get(QNetworkRequest(QUrl(server.baseURL() + QStringLiteral("/x"))), bounds),
                         bounds.deadline + awaitTimeout)
                .body;
        });
        const qint64 grown = memory("VmHWM") - before;

        QTEST(outcome.kind, "kind");
        if (outcome.kind == Outcome::Kind::body)
            QCOMPARE(outcome.text.size(), bodyBytes);
        // The body itself, twice while it grows, and a few megabytes of buffers. Unbounded, Qt
        // queues each 1-byte chunk at some 70 bytes: 40 MB for the first flood, 15 MB for the second.
        const qint64 allowed = 2 * bodyBytes + (qint64(6) << 20);
        QVERIFY2(grown < allowed, qPrintable(QStringLiteral("grew %1 MB").arg(grown >> 20)));
    }

    void redirectRule_data()
    {
        // The rule is tested as a plain function of policy and two addresses, without a server, so
        // https and foreign hosts can be covered as well.
        QTest::addColumn<QNetworkRequest::RedirectPolicy>("policy");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("follows");
        const auto sameOrigin = QNetworkRequest::SameOriginRedirectPolicy;
        const auto noLessSafe = QNetworkRequest::NoLessSafeRedirectPolicy;
        const auto manual = QNetworkRequest::ManualRedirectPolicy;
        QTest::newRow("token: same origin") << sameOrigin << "https://q.example/a"
                                            << "https://q.example/b" << true;
        // A port left out and the scheme's default port are the same origin, so comparing the
        // addresses as text would wrongly refuse this one.
        QTest::newRow("token: default port spelt out") << sameOrigin << "https://q.example/a"
                                                       << "https://q.example:443/b" << true;
        QTest::newRow("token: other host") << sameOrigin << "https://q.example/a"
                                           << "https://cdn.example/b" << false;
        QTest::newRow("token: other port") << sameOrigin << "https://q.example/a"
                                           << "https://q.example:8443/b" << false;
        QTest::newRow("token: https to http") << sameOrigin << "https://q.example/a"
                                              << "http://q.example/b" << false;
        QTest::newRow("download: https to another https origin") << noLessSafe << "https://q.example/a"
                                                                 << "https://bucket.cdn.example/r.tar.gz" << true;
        QTest::newRow("download: https to http") << noLessSafe << "https://q.example/a"
                                                 << "http://bucket.cdn.example/r.tar.gz" << false;
        QTest::newRow("download: https to http on the same host") << noLessSafe << "https://q.example/a"
                                                                  << "http://q.example/a" << false;
        QTest::newRow("download: http to https") << noLessSafe << "http://localhost:8080/a"
                                                 << "https://cdn.example/r" << true;
        QTest::newRow("download: http to another http origin") << noLessSafe << "http://127.0.0.1:8080/a"
                                                               << "http://127.0.0.1:9090/r" << true;
        QTest::newRow("download: to another scheme") << noLessSafe << "https://q.example/a"
                                                     << "file:///etc/passwd" << false;
        // Manual refuses even the same origin, which sets it apart from the first row with the
        // same two addresses.
        QTest::newRow("token request: never") << manual << "https://q.example/a"
                                              << "https://q.example/b" << false;
    }

    void redirectRule()
    {
        QFETCH(QNetworkRequest::RedirectPolicy, policy);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QTEST(NetworkHttp::follows(policy, QUrl(from), QUrl(to)), "follows");
    }

    // A download, which carries no token, follows the service to its storage on another origin.
    void downloadFollowsToAnotherOrigin()
    {
        // Declared before the service, whose handler refers to it, so it is still there whenever
        // that handler runs.
        RawHttpServer storage(
            [](QTcpSocket *socket, const QByteArray &) { RawHttpServer::reply(socket, "200 OK", "release"); });
        RawHttpServer service([&](QTcpSocket *socket, const QByteArray &) {
            RawHttpServer::reply(socket, "302 Found", {}, "Location: " + storage.baseURL().toUtf8() + "/r.tar.gz\r\n");
        });
        QNetworkRequest request(QUrl(service.baseURL() + QStringLiteral("/api/download/linux")));
        // The policy is set on the request itself, and this one allows another origin as long as
        // https doesn't fall back to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // Run after the header flood of floodsStayWithinMemory, this request waits about 5 s before
        // it is served; alone it takes a fraction of a second.
        const Outcome outcome = outcomeOf([&] {
            return await(m_http->get(request, HttpBounds::smallDocument()), std::chrono::seconds(10) + awaitTimeout)
                .body;
        });
        QCOMPARE(int(outcome.kind), int(Outcome::Kind::body));
        QCOMPARE(outcome.text, QStringLiteral("release"));
        QCOMPARE(storage.heads().size(), 1);
        QVERIFY(storage.heads().first().startsWith("GET /r.tar.gz "));
    }

    void everyRequestEndsInTime_data()
    {
        QTest::addColumn<int>("dripIntervalMs");
        QTest::addColumn<int>("inactivityMs");
        QTest::addColumn<int>("deadlineMs");
        // The rows separate the two limits by making the other one far too long to matter: silence
        // ends after 300 ms of a 60 s deadline. In the second row a byte every 100 ms keeps the 30
        // s inactivity limit from running out, so the 1 s deadline must end it.
        QTest::newRow("silent past the inactivity limit") << 0 << 300 << 60'000;
        QTest::newRow("a byte every 100 ms past the deadline") << 100 << 30'000 << 1'000;
    }

    void everyRequestEndsInTime()
    {
        QFETCH(int, dripIntervalMs);
        QFETCH(int, inactivityMs);
        QFETCH(int, deadlineMs);
        RawHttpServer server([dripIntervalMs](QTcpSocket *socket, const QByteArray &) {
            // An interval of 0 accepts the request and never writes a byte.
            if (dripIntervalMs > 0)
                drip(socket, dripIntervalMs);
        });
        QNetworkRequest request(QUrl(server.baseURL() + QStringLiteral("/api/v1/status")));
        // The inactivity limit belongs to the request and the deadline to the bounds, yet both
        // must end in the same message.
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
        // The same 2 MB that fail as a small document pass here, which shows that the bound comes
        // from the caller and is not one fixed limit.
        QTest::newRow("status document of 2 MB is within its bound") << true << qint64(2 << 20) << false;
    }

    void answersPastTheirBoundFail()
    {
        QFETCH(bool, statusDocument);
        QFETCH(qint64, size);
        QFETCH(bool, fails);
        RawHttpServer server([size](QTcpSocket *socket, const QByteArray &) {
            // The endless case has to leave first, since -1 gives no length to build a body from.
            if (size < 0)
                return stream(socket);
            // The two brackets and size - 2 spaces make exactly `size` bytes, which the check on
            // the received size relies on.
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
        QCOMPARE(outcome.text,
                 QStringLiteral("The server's answer was larger than %1 MB.").arg(statusDocument ? 32 : 1));
    }

    // A status document's memory serves the next one once its caller has let go of it, and never
    // while the caller still holds it; a document whose bounds do not keep it never takes it.
    void keptMemoryServesOnlyAFreeBody()
    {
        // The letter moves on with each request, so the four bodies are told apart by content: a,
        // b, c, d. A body overwritten by a later answer would show the wrong letter.
        char next = 'a';
        RawHttpServer server([&next](QTcpSocket *socket, const QByteArray &) {
            RawHttpServer::reply(socket, "200 OK", QByteArray(100'000, next++));
        });
        const auto fetch = [&](HttpBounds bounds) {
            return await(m_http->get(QNetworkRequest(QUrl(server.baseURL() + QStringLiteral("/x"))), bounds)).body;
        };
        const QByteArray first = fetch(HttpBounds::statusDocument());
        QByteArray second = fetch(HttpBounds::statusDocument());
        QCOMPARE(first, QByteArray(100'000, 'a'));
        QCOMPARE(second, QByteArray(100'000, 'b'));
        // The first body is still held, so the second must have memory of its own. constData() is
        // used because data() could detach a shared array and so change the address being
        // compared.
        QVERIFY(first.constData() != second.constData());

        // The address is kept as a number, which holds no reference to the body. The next line can
        // then really let go of it.
        const auto memory = quintptr(second.constData());
        second = QByteArray();
        // Fetched while the kept memory is free, to show that a small document leaves it alone;
        // the status document after it must still find it.
        const QByteArray small = fetch(HttpBounds::smallDocument());
        QCOMPARE(small, QByteArray(100'000, 'c'));
        QVERIFY(quintptr(small.constData()) != memory);
        const QByteArray third = fetch(HttpBounds::statusDocument());
        QCOMPARE(third, QByteArray(100'000, 'd'));
        QCOMPARE(quintptr(third.constData()), memory);
        // Checked last, after three more answers, to show that none of them was written into
        // memory the caller still held.
        QCOMPARE(first, QByteArray(100'000, 'a'));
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
        RawHttpServer elsewhere(
            [](QTcpSocket *socket, const QByteArray &) { RawHttpServer::reply(socket, "200 OK", smallJson); });
        // Filled in once both servers have their addresses. The handler captures it by reference
        // and reads it when a request comes, so it must be set before the call.
        QString target;
        RawHttpServer service([&](QTcpSocket *socket, const QByteArray &head) {
            // The new address is answered properly, on this server and on the other, so a redirect
            // that was followed ends in a body. Without this branch the service would redirect to
            // itself again and again.
            if (head.startsWith("GET /moved "))
                return RawHttpServer::reply(socket, "200 OK", smallJson);
            RawHttpServer::reply(socket, status, "{}", "Location: " + target.toUtf8() + "\r\n");
        });
        target = (sameOrigin ? service.baseURL() : elsewhere.baseURL()) + QStringLiteral("/moved");

        const Outcome outcome = serviceGet(service.baseURL() + QStringLiteral("/api/v1/status"));

        // Checked on the receiving side and before the outcome: an error reported to the caller
        // would not prove that the token stayed here.
        QVERIFY(elsewhere.heads().isEmpty());
        if (sameOrigin) {
            QCOMPARE(int(outcome.kind), int(Outcome::Kind::body));
            QCOMPARE(service.heads().size(), 2);
            // Following within the origin must carry the token along, or the second request would
            // arrive without it.
            QVERIFY(service.heads().last().contains("\r\nAuthorization: Bearer secret-token\r\n"));
        } else {
            QCOMPARE(int(outcome.kind), int(Outcome::Kind::transfer));
            QCOMPARE(outcome.text, redirected);
        }
    }

    void tokenRequestFollowsNoRedirect_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        // A 307 asks for the same POST again with its body, so following it would send the refresh
        // token on. Unlike the bearer requests above, this one must stop even within its own
        // origin.
        QTest::newRow("307 to another origin") << false;
        QTest::newRow("307 within the origin") << true;
    }

    void tokenRequestFollowsNoRedirect()
    {
        QFETCH(bool, sameOrigin);
        // A usable answer, so that following the redirect would yield a token and store a new
        // refresh token, and the checks at the end would notice.
        const QByteArray issued = R"({"access_token":"stolen","refresh_token":"planted","expires_in":3600})";
        RawHttpServer elsewhere(
            [&](QTcpSocket *socket, const QByteArray &) { RawHttpServer::reply(socket, "200 OK", issued); });
        QString target;
        RawHttpServer identity([&](QTcpSocket *socket, const QByteArray &head) {
            if (head.startsWith("POST /moved "))
                return RawHttpServer::reply(socket, "200 OK", issued);
            RawHttpServer::reply(socket, "307 Temporary Redirect", "{}", "Location: " + target.toUtf8() + "\r\n");
        });
        target = (sameOrigin ? identity.baseURL() : elsewhere.baseURL()) + QStringLiteral("/moved");

        FakePlatform fake;
        // The value comes first and the name second. With a refresh token stored, auth.token() has
        // something to exchange and sends the request under test.
        fake.keychain->set(QStringLiteral("stored-refresh-token"), QStringLiteral("refresh_token"));
        Auth auth(AppConfig{QStringLiteral("client"), QStringLiteral("api://scope"), identity.baseURL()},
                  identity.baseURL(), fake.platform());
        const Outcome outcome = outcomeOf([&] { return await(auth.token()).toUtf8(); });

        QCOMPARE(int(outcome.kind), int(Outcome::Kind::transfer));
        QCOMPARE(outcome.text, redirected);
        // One request in all: neither the redirect's target on this server nor a second try was
        // asked for.
        QCOMPARE(identity.heads().size(), 1);
        QVERIFY(elsewhere.heads().isEmpty());
        // The failure must leave the stored token as it was, neither replaced by the planted one
        // nor removed.
        QCOMPARE(fake.keychain->get(QStringLiteral("refresh_token")), QStringLiteral("stored-refresh-token"));
    }
};

// Provides the event loop that sockets and timers need, without asking for a display.
QTEST_GUILESS_MAIN(HttpTransportTest)
#include "tst_http_transport.moc"
