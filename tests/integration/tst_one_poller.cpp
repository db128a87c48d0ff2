// One poller per user: with the tray app running, `status`, `status --watch` and `diagnostics`
// follow it over the session bus and make no request of their own. All of them run as a user
// would, from one bundle signed in to the demo service, which records every request.

#include "DemoService.h"
#include "TestBundle.h"
#include "TrayApp.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SessionBusInstance.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

const QString statusPath = QStringLiteral("/api/v1/status");

// What the demo service was asked by any Quorvane: token grants, account and status documents.
QStringList polls(DemoService &demo)
{
    QStringList paths = demo.requestPaths();
    paths.removeIf([](const QString &path) {
        return !path.endsWith(QLatin1String("/token")) && !path.startsWith(QLatin1String("/api/v1/me"))
            && !path.startsWith(QLatin1String("/api/v1/status"));
    });
    return paths;
}

QJsonObject parsed(const std::optional<QString> &document)
{
    return document ? QJsonDocument::fromJson(document->toUtf8()).object() : QJsonObject();
}

} // namespace

class OnePollerTest final : public QObject
{
    Q_OBJECT

private:
    SecretServiceKeychain keychain;
    QTemporaryDir m_bundle;
    QString m_binary;
    std::unique_ptr<DemoService> m_demo;
    std::unique_ptr<TrayApp> m_app;
    SessionBusRunningInstance m_running;

    // A bundle signed in to a fresh demo service, whose first status answer is `firstStatus`;
    // the request log starts after the sign-in.
    void signIn(int firstStatus)
    {
        m_demo = std::make_unique<DemoService>();
        m_binary = makeBundle(m_bundle.path(), m_demo->configJson());
        QVERIFY(!m_binary.isEmpty());
        QVERIFY(m_demo->storeSignIn());
        QCOMPARE(m_demo->control(QStringLiteral("reset")), 200);
        if (firstStatus != 200)
            QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                     QJsonObject{{QStringLiteral("path"), statusPath},
                                                 {QStringLiteral("status"), firstStatus},
                                                 {QStringLiteral("times"), 1}}),
                     200);
    }

    // Starts the tray app and waits for the end of its first poll.
    void startTrayApp()
    {
        m_app = std::make_unique<TrayApp>(m_binary);
        QVERIFY(m_app->started());
        const auto polled = [this] {
            const QJsonObject state = appState();
            return state[QStringLiteral("failures")].toInt() > 0 || state[QStringLiteral("lastFetch")].isString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(polled(), 30'000);
    }

    QJsonObject appState() { return parsed(QCoro::waitFor(m_running.state())); }

    struct Run
    {
        int exitCode = -1;
        QString out;
    };

    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.start(m_binary, arguments);
        process.waitForFinished(60'000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    // The same, for a command that talks to this process: the child is awaited on the event
    // loop, which answers it.
    Run runAnswered(const QStringList &arguments)
    {
        QProcess process;
        QEventLoop loop;
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        process.start(m_binary, arguments);
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_demo.reset();
        keychain.remove(QStringLiteral("refresh_token"));
        keychain.remove(QStringLiteral("username"));
    }

    void watchMakesNoRequestOfItsOwn_data()
    {
        QTest::addColumn<QStringList>("format");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("recovered");
        QTest::newRow("text") << QStringList() << QStringLiteral("! ") << QStringLiteral("✓ No open incidents");
        QTest::newRow("JSON") << QStringList{QStringLiteral("--json")} << QStringLiteral("\"failures\":1")
                              << QStringLiteral("\"failures\":0");
        QTest::newRow("waybar") << QStringList{QStringLiteral("--format"), QStringLiteral("waybar")}
                                << QStringLiteral("\"alt\":\"error\"") << QStringLiteral("\"alt\":\"ok\"");
        QTest::newRow("line") << QStringList{QStringLiteral("--format"), QStringLiteral("line")}
                              << QStringLiteral("Quorvane: ") << QStringLiteral("Quorvane: no open incidents");
    }

    // The tray app's first poll fails; the watch shows that, then the app's next poll, which
    // succeeds. Every request the service saw is the app's: the watch neither polls nor
    // refreshes the sign-in.
    void watchMakesNoRequestOfItsOwn()
    {
        QFETCH(QStringList, format);
        QFETCH(QString, failed);
        QFETCH(QString, recovered);
        signIn(503);
        startTrayApp();
        const QStringList firstPoll{QStringLiteral("/organizations/oauth2/v2.0/token"), QStringLiteral("/api/v1/me"),
                                    statusPath};
        QCOMPARE(polls(*m_demo), firstPoll);

        QProcess watch;
        watch.start(m_binary, QStringList{QStringLiteral("status"), QStringLiteral("--watch")} + format);
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT(!(out += QString::fromUtf8(watch.readAllStandardOutput())).isEmpty(), 30'000);
        QVERIFY2(out.contains(failed) && !out.contains(recovered), qPrintable(out));
        QCOMPARE(polls(*m_demo), firstPoll);

        // The app's next poll, as its timer would start it.
        QVERIFY(QCoro::waitFor(m_running.refresh()));
        QTRY_VERIFY2_WITH_TIMEOUT((out += QString::fromUtf8(watch.readAllStandardOutput())).contains(recovered),
                                  qPrintable(out), 30'000);
        QCOMPARE(polls(*m_demo), firstPoll + QStringList{statusPath});
        QCOMPARE(watch.state(), QProcess::Running);
        watch.terminate();
        watch.waitForFinished(10'000);
    }

    // When the tray app quits, the watch polls on its own rather than freeze.
    void watchPollsOnItsOwnOnceTheTrayAppQuits()
    {
        signIn(200);
        startTrayApp();
        QProcess watch;
        watch.start(
            m_binary,
            {QStringLiteral("status"), QStringLiteral("--watch"), QStringLiteral("--format"), QStringLiteral("line")});
        QTRY_VERIFY_WITH_TIMEOUT(watch.bytesAvailable() > 0, 30'000);
        QCOMPARE(polls(*m_demo).count(statusPath), 1);

        m_app.reset();
        QTRY_COMPARE_WITH_TIMEOUT(polls(*m_demo).count(statusPath), 2, 30'000);
        QCOMPARE(watch.state(), QProcess::Running);
        watch.terminate();
        watch.waitForFinished(10'000);
    }

    // A watch that found no tray app polls on its own until one starts, then follows it: it
    // shows the app's failed first poll, which its own store never saw, and the app's next.
    void watchHandsOverToATrayAppThatStarts()
    {
        signIn(200);
        QProcess watch;
        watch.start(
            m_binary,
            {QStringLiteral("status"), QStringLiteral("--watch"), QStringLiteral("--format"), QStringLiteral("line")});
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += QString::fromUtf8(watch.readAllStandardOutput())).contains(QLatin1String("\n")), 30'000);
        QCOMPARE(out, QStringLiteral("Quorvane: no open incidents\n"));
        QCOMPARE(polls(*m_demo).count(statusPath), 1);

        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("status"), 503},
                                             {QStringLiteral("times"), 1}}),
                 200);
        startTrayApp();
        const QString failed =
            QStringLiteral("Quorvane: ") + appState()[QStringLiteral("error")].toString() + QLatin1Char('\n');
        QTRY_VERIFY2_WITH_TIMEOUT((out += QString::fromUtf8(watch.readAllStandardOutput())).endsWith(failed),
                                  qPrintable(out), 30'000);

        QVERIFY(QCoro::waitFor(m_running.refresh()));
        QTRY_VERIFY2_WITH_TIMEOUT((out += QString::fromUtf8(watch.readAllStandardOutput()))
                                      .endsWith(QLatin1String("Quorvane: no open incidents\n")),
                                  qPrintable(out), 30'000);
        QCOMPARE(polls(*m_demo).count(statusPath), 3);
        QCOMPARE(watch.state(), QProcess::Running);
        watch.terminate();
        watch.waitForFinished(10'000);
    }

    // A tray app whose last poll is fresh answers for it: every face prints the app's state, and
    // the service hears nothing.
    void oneShotPrintsTheTrayAppsState()
    {
        signIn(200);
        startTrayApp();
        const QStringList before = polls(*m_demo);
        const QJsonObject shown = appState();

        const Run json = run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject printed = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(printed[QStringLiteral("lastFetch")], shown[QStringLiteral("lastFetch")]);
        QCOMPARE(printed[QStringLiteral("providers")], shown[QStringLiteral("providers")]);
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("status")},
              QStringList{QStringLiteral("status"), QStringLiteral("--format"), QStringLiteral("line")}}) {
            const Run face = run(arguments);
            QCOMPARE(face.exitCode, 0);
            QVERIFY2(face.out.contains(QLatin1String("o open incidents")), qPrintable(face.out));
        }
        QCOMPARE(polls(*m_demo), before);
    }

    // A one-off look is the terminal's opening of the panel: a tray app without fresh data polls
    // first, and the command prints the result. The sign-in is the app's: no token request.
    void oneShotAsksAStaleTrayAppToPollFirst()
    {
        signIn(503);
        startTrayApp();
        QCOMPARE(appState()[QStringLiteral("failures")], 1);

        const Run json = run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject printed = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(printed[QStringLiteral("failures")], 0);
        QCOMPARE(printed[QStringLiteral("error")], QJsonValue(QJsonValue::Null));
        QCOMPARE(polls(*m_demo),
                 (QStringList{QStringLiteral("/organizations/oauth2/v2.0/token"), QStringLiteral("/api/v1/me"),
                              statusPath, statusPath}));
    }

    void stateFromTheNamesOwnerIsCheckedText_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<int>("ownPolls");
        const QString steering = QStringLiteral(R"({"configured":true,"signedIn":true,"error":"\u001b[2J\nboom",)"
                                                R"("headline":"\u001b]0;owned\u0007AWS","subline":"\u202eevil",)"
                                                R"("openCount":0,"incidents":[],"providers":[]})");
        const QStringList line{QStringLiteral("status"), QStringLiteral("--format"), QStringLiteral("line")};
        QTest::newRow("terminal controls, for people") << steering << QStringList{QStringLiteral("status")}
                                                       << QStringLiteral("␛]0;owned␇AWS\nevil\n! ␛[2J␊boom\n") << 0;
        QTest::newRow("terminal controls, one line") << steering << line << QStringLiteral("boom\n") << 0;
        QTest::newRow("not an object") << QStringLiteral("[1, 2]") << line
                                       << QStringLiteral("Quorvane: no open incidents\n") << 1;
    }

    // Whoever holds the tray app's name speaks for it, but what it says reaches the terminal
    // as plain text; a state that is no JSON object is not printed, and the command polls on
    // its own instead.
    void stateFromTheNamesOwnerIsCheckedText()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, arguments);
        QFETCH(QString, shows);
        QFETCH(int, ownPolls);
        signIn(200);
        SessionBusInstance owner(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("owner")));
        QVERIFY(owner.claim());
        owner.share({[&] { return state; }, [] { return QString(); }, []() -> QCoro::Task<> { co_return; }});

        const Run status = runAnswered(arguments);
        QVERIFY2(status.out.endsWith(shows), qPrintable(status.out));
        for (const QChar forbidden : {QChar(0x1b), QChar(0x07), QChar(0x202E)})
            QVERIFY2(!status.out.contains(forbidden), qPrintable(status.out));
        QCOMPARE(polls(*m_demo).count(statusPath), ownPolls);
        QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
    }

    void diagnosticsFollowTheTrayApp()
    {
        signIn(200);
        startTrayApp();
        const QStringList before = polls(*m_demo);
        const QDateTime lastFetch =
            QDateTime::fromString(appState()[QStringLiteral("lastFetch")].toString(), Qt::ISODateWithMs);

        const Run diagnostics = run({QStringLiteral("diagnostics")});
        QCOMPARE(diagnostics.exitCode, 0);
        QCOMPARE(polls(*m_demo), before);
        const QStringList lines = diagnostics.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("Quorvane diagnostics"));
        QVERIFY2(lines.contains(QStringLiteral("Last successful poll: ") + lastFetch.toString(Qt::ISODate)),
                 qPrintable(diagnostics.out));
        QCOMPARE(lines.last(), QStringLiteral("Poller: the running tray app"));
    }
};

QTEST_GUILESS_MAIN(OnePollerTest)
#include "tst_one_poller.moc"
