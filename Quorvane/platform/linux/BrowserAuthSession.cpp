#include "platform/linux/BrowserAuthSession.h"

#include "platform/linux/AutostartLoginItem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray callbackMessage = "callback ";
const QByteArray acceptedMessage = "accepted\n";
// Our own messages are one address long; anything longer is not from us.
constexpr qint64 messageLimit = 64 * 1024;
constexpr int handOverTimeoutMs = 10'000;

const QString desktopEntryName = QStringLiteral("quorvane.desktop");
const QByteArray defaultsGroup = "[Default Applications]";
const QByteArray handlerKey = "x-scheme-handler/quorvaneapp";
const QByteArray handlerLine = handlerKey + "=quorvane.desktop;";

QString stateOf(const QUrl &address)
{
    return QUrlQuery(address).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

// Writes only when the content changed, so a sign-in doesn't touch the user's files needlessly.
void writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(path).absolutePath()).toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

QString mimeappsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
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
    {
    }

    const QString state;
    const QString scheme;
    std::optional<QUrl> callback; // absent when cancelled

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
    writeIfChanged(desktopEntryPath(), desktopEntry(QCoreApplication::applicationFilePath()));
    // `xdg-mime default quorvane.desktop x-scheme-handler/quorvaneapp` writes this same entry;
    // doing it ourselves also works where xdg-utils isn't installed.
    QFile mimeapps(mimeappsPath());
    const QByteArray current = mimeapps.open(QIODevice::ReadOnly) ? mimeapps.readAll() : QByteArray();
    writeIfChanged(mimeappsPath(), withDefaultHandler(current));

    listen();
    // Owned here rather than by the session, so the outcome can be read after it is gone.
    const std::unique_ptr<PendingSignIn> pending = std::make_unique<PendingSignIn>(stateOf(request), callbackScheme);
    m_pending.append(pending.get());

    if (!m_openBrowser(request)) {
        m_pending.removeAll(pending.get());
        stopListeningWhenIdle();
        throw std::runtime_error("Couldn't open a web browser to sign in.");
    }

    co_await qCoro(pending.get(), &PendingSignIn::finished);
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
        throw std::runtime_error("Another Quorvane is already waiting for a sign-in.");
    // What is left is a socket of a process that ended without closing it.
    QLocalServer::removeServer(name);
    if (!m_server.listen(name))
        throw std::runtime_error(
            QStringLiteral("Cannot wait for the browser's answer: %1").arg(m_server.errorString()).toStdString());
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
    const QByteArray line = socket->readLine(messageLimit).trimmed();
    if (!line.startsWith(callbackMessage)) {
        socket->abort();
        return;
    }
    const QUrl callback = QUrl::fromEncoded(line.mid(callbackMessage.size()), QUrl::StrictMode);

    PendingSignIn *newest = nullptr;
    PendingSignIn *matching = nullptr;
    for (PendingSignIn *pending : std::as_const(m_pending)) {
        if (!pending || !callback.isValid() || pending->scheme.compare(callback.scheme(), Qt::CaseInsensitive) != 0)
            continue;
        newest = pending;
        if (pending->state == stateOf(callback))
            matching = pending;
    }
    PendingSignIn *receiver = matching ? matching : newest;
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
    QLocalSocket socket;
    socket.connectToServer(serverName());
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

bool BrowserAuthSession::openInBrowser(const QUrl &address)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() != QLatin1String("offscreen"))
        return QDesktopServices::openUrl(address);
    // Terminal commands have no display for QDesktopServices: start the browser ourselves.
    const QString browser = qEnvironmentVariable("BROWSER");
    return QProcess::startDetached(browser.isEmpty() ? QStringLiteral("xdg-open") : browser,
                                   {address.toString(QUrl::FullyEncoded)});
}

QString BrowserAuthSession::serverName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/quorvane-sign-in");
    return QStringLiteral("quorvane-sign-in-%1").arg(getuid());
}

QString BrowserAuthSession::desktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/")
        + desktopEntryName;
}

QByteArray BrowserAuthSession::desktopEntry(const QString &program)
{
    QFile templateFile(QStringLiteral(":/packaging/quorvane.desktop"));
    if (!templateFile.open(QIODevice::ReadOnly))
        throw std::logic_error("the desktop entry template is not built in");
    return templateFile.readAll().replace("@EXEC@", AutostartLoginItem::execValue(program).toUtf8());
}

QByteArray BrowserAuthSession::withDefaultHandler(const QByteArray &mimeapps)
{
    QList<QByteArray> lines = mimeapps.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();

    // Our key inside the group is replaced; without one it goes right under the group's header.
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('[')) {
            if (group >= 0)
                break;
            if (line == defaultsGroup)
                group = i;
        } else if (group >= 0 && line.contains('=') && line.left(line.indexOf('=')).trimmed() == handlerKey) {
            lines[i] = handlerLine;
            return lines.join('\n') + '\n';
        }
    }
    if (group >= 0) {
        lines.insert(group + 1, handlerLine);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(defaultsGroup);
        lines.append(handlerLine);
    }
    return lines.join('\n') + '\n';
}

#include "BrowserAuthSession.moc"
