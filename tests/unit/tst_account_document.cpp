// The account document decoder: organisation name and setup flags, all or nothing.

#include "model/JsonReader.h"
#include "model/MeResponse.h"

#include <QtTest>

class AccountDocumentTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("orgName");
        QTest::addColumn<bool>("health");
        QTest::addColumn<bool>("channels");
        QTest::newRow("only the listed keys")
            << QByteArray(R"({"account": {"org_name": "Contoso"}, "setup": {"health": false, "channels": true}})")
            << QStringLiteral("Contoso") << false << true;
        QTest::newRow("further keys of any type inside account are ignored")
            << QByteArray(R"({"account": {"org_name": "Contoso", "id": 7, "plan": null, "seats": [1], "owner": {}},
                              "setup": {"health": true, "channels": false}})")
            << QStringLiteral("Contoso") << true << false;
        QTest::newRow("further keys beside setup and inside it are ignored")
            << QByteArray(R"({"account": {"org_name": "Contoso"}, "setup": {"health": true, "channels": true, "sso": 1},
                              "billing": "ok", "user": null})")
            << QStringLiteral("Contoso") << true << true;
        QTest::newRow("empty organisation name")
            << QByteArray(R"({"account": {"org_name": ""}, "setup": {"health": false, "channels": false}})")
            << QString() << false << false;
        QTest::newRow("organisation name kept untrimmed")
            << QByteArray(R"({"account": {"org_name": " Contoso Ltd. "}, "setup": {"health": false, "channels": false}})")
            << QStringLiteral(" Contoso Ltd. ") << false << false;
    }

    void decodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, orgName);
        QFETCH(bool, health);
        QFETCH(bool, channels);
        const MeResponse me = decodeMeResponse(body);
        QCOMPARE(me.account.orgName, orgName);
        QCOMPARE(me.setup.health, health);
        QCOMPARE(me.setup.channels, channels);
    }

    void anyFaultFailsTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path"); // the key path the message names; empty for whole-text faults
        const QByteArray account = R"("account": {"org_name": "Contoso"})";

        QTest::newRow("not JSON") << QByteArray("{account}") << QString();
        QTest::newRow("top level is a list") << QByteArray("[]") << QString();
        QTest::newRow("channels given as 1")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": 1}})" << QStringLiteral("setup.channels");
        QTest::newRow("channels given as 0")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": 0}})" << QStringLiteral("setup.channels");
        QTest::newRow("channels given as the text true")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": "true"}})" << QStringLiteral("setup.channels");
        QTest::newRow("channels null")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": null}})" << QStringLiteral("setup.channels");
        QTest::newRow("channels missing")
            << R"({)" + account + R"(, "setup": {"health": true}})" << QStringLiteral("setup.channels");
        QTest::newRow("health given as a number")
            << R"({)" + account + R"(, "setup": {"health": 0, "channels": true}})" << QStringLiteral("setup.health");
        QTest::newRow("health missing")
            << R"({)" + account + R"(, "setup": {"channels": true}})" << QStringLiteral("setup.health");
        QTest::newRow("setup missing although account is valid") << R"({)" + account + "}" << QStringLiteral("setup");
        QTest::newRow("setup null") << R"({)" + account + R"(, "setup": null})" << QStringLiteral("setup");
        QTest::newRow("setup given as a list")
            << R"({)" + account + R"(, "setup": [true, true]})" << QStringLiteral("setup");
        QTest::newRow("account missing")
            << QByteArray(R"({"setup": {"health": true, "channels": true}})") << QStringLiteral("account");
        QTest::newRow("account given as a text")
            << QByteArray(R"({"account": "Contoso", "setup": {"health": true, "channels": true}})")
            << QStringLiteral("account");
        QTest::newRow("org_name given as a number")
            << QByteArray(R"({"account": {"org_name": 7}, "setup": {"health": true, "channels": true}})")
            << QStringLiteral("account.org_name");
        QTest::newRow("org_name null")
            << QByteArray(R"({"account": {"org_name": null}, "setup": {"health": true, "channels": true}})")
            << QStringLiteral("account.org_name");
    }

    void anyFaultFailsTheWholeDocument()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        try {
            (void)decodeMeResponse(body);
            QFAIL("the document decoded");
        } catch (const DecodeError &error) {
            QVERIFY2(!error.message().contains(QLatin1Char('\n')), qPrintable(error.message()));
            if (!path.isEmpty())
                QVERIFY2(error.message().contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(AccountDocumentTest)
#include "tst_account_document.moc"
