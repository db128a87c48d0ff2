#pragma once

#include "HttpMessage.h"
#include "IdentityPlatform.h"
#include "Scenario.h"

#include <QAbstractHttpServer>
#include <QJsonArray>
#include <QHash>
#include <QList>

#include <optional>

// One loopback server in two roles: the monitoring service (status, account, downloads,
// download, portal) and the identity platform (authorize, token). Tests steer it through
// /control/: faults per path, replacement documents, token expiry and a log of every request.
//
//   request -> log -> fault for its path? --yes, with status--> fault's answer ----+
//                          |                                                       +-> delay? -> reply
//                          +--no, or delay only--> service or identity answer -----+
class DemoService final : public QAbstractHttpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DemoService)

public:
    DemoService(Scenario scenario, int tokenLifetimeSeconds, QObject *parent = nullptr);

    // Offers `archive` as the Linux release `version` until a control request says otherwise.
    void offerRelease(const QString &version, const QByteArray &archive);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Fault final
    {
        QString path;
        QString grant; // empty: every grant type
        std::optional<Reply> reply; // empty: the normal answer, only later
        int delayMs = 0;
        int remaining = -1; // -1: until reset
    };

    [[nodiscard]] Reply controlReply(const Incoming &request);
    [[nodiscard]] Reply serviceReply(const Incoming &request);
    [[nodiscard]] Reply addFault(const QByteArray &body);
    [[nodiscard]] std::optional<Fault> takeFault(const Incoming &request);
    void reset();

    Scenario m_scenario;
    IdentityPlatform m_identity;
    QList<Fault> m_faults;
    std::optional<QByteArray> m_statusDocument;
    std::optional<QByteArray> m_accountDocument;
    std::optional<QByteArray> m_downloadsDocument;
    std::optional<QByteArray> m_offeredDownloads;
    QByteArray m_offeredArchive;
    // The release archives under api/download/<platform>, set through /control/download/<platform>.
    QHash<QString, QByteArray> m_downloadFiles;
    QJsonArray m_requests;
};
