/*
 * Accepts loopback connections and gathers the bytes of each until the request's head is complete,
 * then records the head and hands it to the test's callback to answer. Progress is kept in
 * properties of the socket, so connections do not mix.
 */
#include "RawHttpServer.h"

#include <QHostAddress>

RawHttpServer::RawHttpServer(Answer answer)
    : m_answer(std::move(answer))
{
    // Port 0 lets the system pick a free port, which baseURL() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("raw server did not listen");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // One request per connection: every answer closes it.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket->property("answered").toBool()) {
                    socket->readAll(); // a request body: not looked at
                    return;
                }
                QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0) {
                    socket->setProperty("head", head);
                    return;
                }
                // Set before the callback runs, so bytes that arrive later cannot cause a second
                // answer.
                socket->setProperty("answered", true);
                head.truncate(end + 4);
                m_heads.append(head);
                m_answer(socket, head);
            });
        }
    });
}

QString RawHttpServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void RawHttpServer::reply(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &body,
                          const QByteArray &headers)
{
    // Each line in `headers` must end with its own CRLF, because the blank line that ends the head
    // follows directly.
    socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body);
    socket->disconnectFromHost();
}
