#include "platform/linux/BrowserAuthSession.h"

#include "platform/UserFacingError.h"
#include "platform/linux/SchemeHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray callbackMessage = "callback ";
const QByteArray acceptedMessage = "accepted\n";
// Our own messages are one address long; anything longer is not from us.
constexpr qint64 messageLimit = 64 * 1024;
constexpr int handOverTimeoutMs = 10'000;

QString stateOf(const QUrl &address)
{
    return QUrlQuery(address).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

} // namespace

// One sign-in waiting for its callback. Its owner, the waiting coroutine, reads the outcome once
// `finished` has been delivered.
class PendingSignIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingSignIn)

public:
    PendingSignIn(QString state, QString scheme)
        : state(std::move(state))
        , scheme(std::move(scheme))
    {}

    const QString state;
    const QString scheme;
    std::optional<QUrl> callback; // absent when cancelled
    bool browserFailed = false;

Q_SIGNALS:
    void finished();
};

BrowserAuthSession::BrowserAuthSession(Opener openBrowser, QObject *parent)
    : QObject(parent)
    , m_openBrowser(std::move(openBrowser))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCallback(socket); });
            readCallback(socket);
        }
    });
}

// Waiting coroutines are left suspended: resuming them now would run their callers while the
// objects around them are being torn down.
BrowserAuthSession::~BrowserAuthSession() = default;

QCoro::Task<std::optional<QUrl>> BrowserAuthSession::start(QUrl request, QString callbackScheme)
{
    SchemeHandler::install(QCoreApplication::applicationFilePath());
    listen();
    // Owned here rather than by the session, so the outcome can be read after it is gone.
    const std::unique_ptr<PendingSignIn> pending = std::make_unique<PendingSignIn>(stateOf(request), callbackScheme);
    m_pending.append(pending.get());

    const QPointer<PendingSignIn> waiting(pending.get());
    const bool started = m_openBrowser(request, [waiting] {
        // Nothing will answer: the wait ends here rather than on a browser that never came.
        if (waiting && !waiting->callback) {
            waiting->browserFailed = true;
            Q_EMIT waiting->finished();
        }
    });
    if (started)
        co_await qCoro(pending.get(), &PendingSignIn::finished);
    if (!started || pending->browserFailed) {
        m_pending.removeAll(pending.get());
        stopListeningWhenIdle();
        throw UserFacingError(QStringLiteral("Couldn't open a web browser to sign in."));
    }
    co_return pending->callback;
}

void BrowserAuthSession::cancelAll()
{
    const QList<QPointer<PendingSignIn>> pending = std::exchange(m_pending, {});
    stopListeningWhenIdle();
    for (PendingSignIn *signIn : pending) {
        if (signIn)
            Q_EMIT signIn->finished();
    }
}

void BrowserAuthSession::listen()
{
    if (m_server.isListening())
        return;
    // listen() would silently take the name over, so look for a live owner first.
    const QString name = serverName();
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(handOverTimeoutMs))
        throw UserFacingError(QStringLiteral("Another Quorvane is already waiting for a sign-in."));
    // What is left is a socket of a process that ended without closing it.
    QLocalServer::removeServer(name);
    if (!m_server.listen(name))
        throw UserFacingError(QStringLiteral("Cannot wait for the browser's answer: %1").arg(m_server.errorString()));
}

void BrowserAuthSession::stopListeningWhenIdle()
{
    m_pending.removeAll(nullptr);
    if (m_pending.isEmpty())
        m_server.close();
}

void BrowserAuthSession::readCallback(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > messageLimit)
            socket->abort();
        return;
    }
    const QByteArray whole = socket->readLine(messageLimit + 1);
    // A longer line would come back cut short, and a shortened answer could still pass: it is
    // refused whole.
    if (!whole.endsWith('\n')) {
        socket->abort();
        return;
    }
    const QByteArray line = whole.trimmed();
    if (!line.startsWith(callbackMessage)) {
        socket->abort();
        return;
    }
    const QUrl callback = QUrl::fromEncoded(line.mid(callbackMessage.size()), QUrl::StrictMode);

    // Any web page or local program can open an address of our scheme: only the state of a
    // waiting sign-in makes it an answer. Anything else, an error text included, is turned
    // away, and the sign-in goes on waiting for the real one.
    PendingSignIn *receiver = nullptr;
    for (PendingSignIn *pending : std::as_const(m_pending)) {
        if (pending && callback.isValid() && pending->scheme.compare(callback.scheme(), Qt::CaseInsensitive) == 0
            && pending->state == stateOf(callback)) {
            receiver = pending;
            break;
        }
    }
    if (!receiver) {
        socket->abort();
        return;
    }
    socket->write(acceptedMessage);
    socket->disconnectFromServer();
    complete(receiver, callback);
}

void BrowserAuthSession::complete(PendingSignIn *pending, const QUrl &callback)
{
    m_pending.removeAll(pending);
    stopListeningWhenIdle();
    pending->callback = callback;
    Q_EMIT pending->finished();
}

bool BrowserAuthSession::handOver(const QUrl &callback)
{
    QString name;
    try {
        name = serverName();
    } catch (const UserFacingError &) {
        return false; // no safe place to look for the waiting process
    }
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(callbackMessage + callback.toEncoded() + '\n');
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(handOverTimeoutMs))
            return false;
    }
    return socket.readLine() == acceptedMessage;
}

QString BrowserAuthSession::serverName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quorvane-sign-in");
    // The temporary directory is shared: another user could take a name there first and
    // receive the browser's answer. A folder only this user may enter holds the socket.
    const QString folder = QDir::tempPath() + QStringLiteral("/quorvane-%1").arg(getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), S_IRWXU);
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()
        || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw UserFacingError(
            QStringLiteral("Cannot wait for the browser's answer: %1 is not a folder of yours alone.").arg(folder));
    return folder + QStringLiteral("/sign-in");
}

#include "BrowserAuthSession.moc"
