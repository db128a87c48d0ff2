#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// A loopback server that writes whatever bytes a test gives it, for answers no real HTTP server
// would send: bodies cut short, drip-fed bytes, endless bodies, redirects to anywhere.
class RawHttpServer final : public QObject
{
    Q_OBJECT

public:
    // Called once per connection when the request's head has arrived; it writes the answer.
    using Answer = std::function<void(QTcpSocket *socket, const QByteArray &head)>;

    explicit RawHttpServer(Answer answer);

    [[nodiscard]] QString baseURL() const;
    // The heads of the requests seen so far, oldest first.
    [[nodiscard]] const QList<QByteArray> &heads() const { return m_heads; }

    // Writes a complete answer with the given status line, extra headers and body.
    static void reply(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &body,
                      const QByteArray &headers = {});

private:
    QTcpServer m_server;
    Answer m_answer;
    QList<QByteArray> m_heads;
};
