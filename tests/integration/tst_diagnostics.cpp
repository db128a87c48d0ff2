#include "DemoService.h"
#include "RecordingNotificationServer.h"
#include "TestBundle.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// `quorvane diagnostics`, run as a user would from a bundle of its own, after a real sign-in.
class DiagnosticsTest final : public QObject
{
    Q_OBJECT

private:
    SecretServiceKeychain keychain;
    QTemporaryDir m_bundle;

    // The notification server lives in this process, so the child is awaited on the event loop.
    QString diagnostics(const QProcessEnvironment &environment)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        QEventLoop loop;
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        process.start(m_bundle.filePath(QStringLiteral("bin/quorvane")), {QStringLiteral("diagnostics")});
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
        if (process.state() != QProcess::NotRunning || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Every value that could sign someone in: what the identity platform and the service were
    // sent (codes, verifiers, challenges, states, refresh tokens, bearer tokens) and what the
    // keyring holds now.
    QStringList secrets(DemoService &demo)
    {
        QStringList found;
        for (const QJsonValue &entry : demo.requests()) {
            const QJsonObject request = entry.toObject();
            for (const char *group : {"query", "form"}) {
                const QJsonObject fields = request.value(QLatin1String(group)).toObject();
                for (const char *key : {"code", "code_verifier", "code_challenge", "state", "refresh_token"})
                    if (fields.contains(QLatin1String(key)))
                        found.append(fields.value(QLatin1String(key)).toString());
            }
            const QString authorization = request.value(QStringLiteral("authorization")).toString();
            if (authorization.startsWith(QLatin1String("Bearer ")))
                found.append(authorization.mid(7));
        }
        found.append(keychain.get(QStringLiteral("refresh_token")).value_or(QString()));
        found.removeAll(QString());
        return found;
    }

private Q_SLOTS:
    void signedInSessionShowsNoSecret()
    {
        RecordingNotificationServer notifications;
        DemoService demo;
        QVERIFY(!makeBundle(m_bundle.path(), demo.configJson()).isEmpty());
        const std::optional<QString> username = demo.storeSignIn();
        QVERIFY(username.has_value());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://user:proxy-password@127.0.0.1:9"));
        environment.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Test\u001b[2J"));
        const QString text = diagnostics(environment);
        QVERIFY2(!text.isEmpty(), "diagnostics failed");

        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const auto line = [&](const QString &label) {
            for (const QString &each : lines)
                if (each.startsWith(label + QStringLiteral(": ")))
                    return each.mid(label.size() + 2);
            return QStringLiteral("(no line)");
        };
        QCOMPARE(lines.first(), QStringLiteral("Quorvane diagnostics"));
        QVERIFY(line(QStringLiteral("Version")).startsWith(QStringLiteral("1.")));
        QCOMPARE(line(QStringLiteral("Config")),
                 QDir(m_bundle.path()).canonicalPath() + QStringLiteral("/share/quorvane/config.json (loaded)"));
        QCOMPARE(line(QStringLiteral("Service host")), QStringLiteral("127.0.0.1"));
        QCOMPARE(line(QStringLiteral("Sign-in")), QStringLiteral("signed in as ") + *username);
        QVERIFY(QDateTime::fromString(line(QStringLiteral("Last successful poll")), Qt::ISODate).isValid());
        QVERIFY(line(QStringLiteral("Next poll")).startsWith(QStringLiteral("in ")));
        QCOMPARE(line(QStringLiteral("Back-off step")), QStringLiteral("none"));
        QCOMPARE(line(QStringLiteral("Failures")), QStringLiteral("0"));
        QCOMPARE(line(QStringLiteral("Last error")), QStringLiteral("none"));
        QCOMPARE(line(QStringLiteral("Proxy")), QStringLiteral("none (no_proxy)"));
        QCOMPARE(line(QStringLiteral("Notification server")),
                 QStringLiteral("RecordingNotificationServer 1.0 (Quorvane tests)"));
        QCOMPARE(line(QStringLiteral("Notification capabilities")), QStringLiteral("actions, body, sound"));
        QCOMPARE(line(QStringLiteral("StatusNotifierItem host")), QStringLiteral("absent"));
        QCOMPARE(line(QStringLiteral("Desktop")), QStringLiteral("Test [2J on an unknown session"));
        QVERIFY(line(QStringLiteral("Qt")).startsWith(QString::fromLatin1(qVersion())));
        QCOMPARE(line(QStringLiteral("Poller")), QStringLiteral("this command, as no tray app runs"));

        const QStringList everySecret = secrets(demo);
        QVERIFY2(everySecret.size() >= 6, qPrintable(everySecret.join(QLatin1Char(' '))));
        for (const QString &secret : everySecret)
            QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("a secret is in the text: ") + secret));
        QVERIFY(!text.contains(QLatin1String("proxy-password")));
    }

    // The path looked up is named when there is nothing there, and so is where a link there
    // leads, as in the package, whose bundle links to the organisation's file in /etc.
    void missingConfigurationNamesThePathLookedUp_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("no file") << false;
        QTest::newRow("a link to a file not there") << true;
    }

    void missingConfigurationNamesThePathLookedUp()
    {
        QFETCH(bool, link);
        QTemporaryDir bundle;
        QVERIFY(!makeBundle(bundle.path(), std::nullopt).isEmpty());
        const QString lookedUp = QDir(bundle.path()).canonicalPath() + QStringLiteral("/share/quorvane/config.json");
        const QString target = bundle.filePath(QStringLiteral("etc/config.json"));
        if (link)
            QVERIFY(QFile::link(target, lookedUp));
        QProcess process;
        process.start(bundle.filePath(QStringLiteral("bin/quorvane")), {QStringLiteral("diagnostics")});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 0);
        const QString expected = QStringLiteral("\nConfig: ") + lookedUp
            + (link ? QStringLiteral(" → ") + target : QString()) + QStringLiteral(" (missing)\n");
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(text.contains(expected), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
