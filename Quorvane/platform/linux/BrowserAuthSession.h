#pragma once

#include "platform/WebAuthSession.h"
#include "platform/linux/Browser.h"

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
//   start(): SchemeHandler::install -> browser opens the request -> waits
//   browser -> quorvaneapp://auth?code&state -> `quorvane -- <address>` (second process)
//   second process -> "callback <address>\n" -> socket -> pending sign-in with that state
//                  <- "accepted\n"
//
// Several sign-ins may wait at once; the socket listens while any does. A callback completes
// the one whose `state` it carries; one that carries no waiting sign-in's state is refused and
// changes nothing.
class BrowserAuthSession final : public QObject, public WebAuthSession
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserAuthSession)

public:
    // Shows an address in the user's browser; false when no browser could be started. One that
    // started but fails later calls `failed`.
    using Opener = std::function<bool(const QUrl &, std::function<void()> failed)>;

    explicit BrowserAuthSession(Opener openBrowser = openInBrowser, QObject *parent = nullptr);
    ~BrowserAuthSession() override;

    // Completes with nothing when cancelAll() ends the wait. Throws UserFacingError when the
    // handler can't be registered, the socket can't listen or no browser starts, also when the
    // opener reports that later.
    QCoro::Task<std::optional<QUrl>> start(QUrl request, QString callbackScheme) override;
    void cancelAll() override;

    // The second process's half: gives the callback to the waiting process. False when no
    // sign-in is waiting.
    [[nodiscard]] static bool handOver(const QUrl &callback);

    // Where the waiting process listens: in $XDG_RUNTIME_DIR, else in a folder of the
    // temporary directory that only this user owns and enters. Throws UserFacingError when that
    // folder is someone else's or open to others.
    [[nodiscard]] static QString serverName();

private:
    void listen();
    void stopListeningWhenIdle();
    void readCallback(QLocalSocket *socket);
    void complete(PendingSignIn *pending, const QUrl &callback);

    Opener m_openBrowser;
    QLocalServer m_server;
    QList<QPointer<PendingSignIn>> m_pending; // oldest first
};
