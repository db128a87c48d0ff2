#pragma once

#include "platform/WebAuthSession.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class PendingSignIn;

// Sign-in in the user's default browser. The redirect to our scheme starts a second quorvane,
// which hands the address back over a local socket only this user can reach:
//
//   start(): desktop entry + default handler -> browser opens the request -> waits
//   browser -> quorvaneapp://auth?code&state -> `quorvane -- <address>` (second process)
//   second process -> "callback <address>\n" -> socket -> pending sign-in with that state
//                  <- "accepted\n"
//
// Several sign-ins may wait at once; the socket listens while any does. A callback completes
// the one whose `state` it carries, or else the newest, whose own checks then refuse it.
class BrowserAuthSession final : public QObject, public WebAuthSession
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserAuthSession)

public:
    // Shows an address in the user's browser; false when no browser could be started.
    using Opener = std::function<bool(const QUrl &)>;

    explicit BrowserAuthSession(Opener openBrowser = openInBrowser, QObject *parent = nullptr);
    ~BrowserAuthSession() override;

    // Completes with nothing when cancelAll() ends the wait. Throws std::runtime_error with a
    // one-line description when the handler can't be registered or no browser starts.
    QCoro::Task<std::optional<QUrl>> start(QUrl request, QString callbackScheme) override;
    void cancelAll() override;

    // The second process's half: gives the callback to the waiting process. False when no
    // sign-in is waiting.
    [[nodiscard]] static bool handOver(const QUrl &callback);

    // The user's default browser: QDesktopServices with a display, else $BROWSER or xdg-open.
    static bool openInBrowser(const QUrl &address);

    // Where the waiting process listens: in $XDG_RUNTIME_DIR, else a per-user name.
    [[nodiscard]] static QString serverName();
    // The scheme handler's desktop entry in the user's data folder, and its text for `program`.
    [[nodiscard]] static QString desktopEntryPath();
    [[nodiscard]] static QByteArray desktopEntry(const QString &program);
    // `mimeapps` with quorvane.desktop as the default handler of our scheme, all else kept.
    [[nodiscard]] static QByteArray withDefaultHandler(const QByteArray &mimeapps);

private:
    void listen();
    void stopListeningWhenIdle();
    void readCallback(QLocalSocket *socket);
    void complete(PendingSignIn *pending, const QUrl &callback);

    Opener m_openBrowser;
    QLocalServer m_server;
    QList<QPointer<PendingSignIn>> m_pending; // oldest first
};
