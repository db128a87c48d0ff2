/*
 * Runs the built command as a child process and checks its exit code and standard output in text,
 * JSON, waybar and one-line form. Each test first installs a bundle into the directory they all
 * share, then puts a sign-in in the keychain if it needs one, and only then starts the command.
 * Tests with live data also keep a demo service running, which the installed configuration points
 * to. Bundle and keychain outlive a single test, so each test installs the configuration it needs
 * and the keychain is emptied after each one.
 */
#include "DemoService.h"
#include "Documents.h"
#include "TestBundle.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// `quorvane status`, run as a user would: a bundle of its own with or without config.json.
class StatusCommandTest final : public QObject
{
    Q_OBJECT

private:
    // The same store the command reads: a token left here by one test would sign in the command
    // started by the next.
    SecretServiceKeychain keychain;
    QTemporaryDir m_bundle;

    // With nullopt the bundle gets no config.json. The helper returns void because QVERIFY leaves
    // the function with a bare return.
    void install(const std::optional<QByteArray> &config) { QVERIFY(!makeBundle(m_bundle.path(), config).isEmpty()); }

    struct Run
    {
        int exitCode;
        QString out;
    };

    // Blocks until the child ends, for at most 60 seconds. Only standard output is captured,
    // decoded as UTF-8, so the tests compare characters and not bytes.
    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.start(m_bundle.filePath(QStringLiteral("bin/quorvane")), arguments);
        process.waitForFinished(60'000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

private Q_SLOTS:
    // QTest calls this after every test and every data row, failed ones included. Without it the
    // token stored by missingConfiguration would break configuredAndSignedOut, which expects
    // signedIn to be false.
    void cleanup()
    {
        keychain.remove(QStringLiteral("refresh_token"));
        keychain.remove(QStringLiteral("username"));
    }

    void missingConfiguration()
    {
        install(std::nullopt);
        // A token without a configuration must not count as a sign-in: signedIn is still expected
        // to be false below.
        keychain.set(QStringLiteral("left over"), QStringLiteral("refresh_token"));

        const Run text = run({QStringLiteral("status")});
        QCOMPARE(text.exitCode, 1);
        QVERIFY2(text.out.contains(QLatin1String("App is missing config.json. Reinstall Quorvane.")),
                 qPrintable(text.out));

        const Run json = run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 1);
        const QJsonObject panel = QJsonDocument::fromJson(json.out.toUtf8()).object();
        // A missing key would give an undefined value, which equals neither false nor null, so
        // these comparisons also prove that the key is there.
        QCOMPARE(panel[QStringLiteral("configured")], false);
        QCOMPARE(panel[QStringLiteral("signedIn")], false);
        QCOMPARE(panel[QStringLiteral("symbol")], QStringLiteral("icloud.slash"));
        QCOMPARE(panel[QStringLiteral("error")], QStringLiteral("App is missing config.json. Reinstall Quorvane."));
        QCOMPARE(panel[QStringLiteral("headerColor")], QStringLiteral("secondary"));
    }

    void configuredAndSignedOut()
    {
        // Being signed out is a normal state with exit code 0, unlike the missing configuration,
        // which gives 1. Nothing has to answer at this address for the output checked here.
        install(QByteArray("{\"clientId\":\"c\",\"apiScope\":\"s\",\"baseURL\":\"http://127.0.0.1:9\"}"));
        const Run text = run({QStringLiteral("status")});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.out, QStringLiteral("Quorvane\nSign in to see live cloud status\n"));

        const QJsonObject panel =
            QJsonDocument::fromJson(run({QStringLiteral("status"), QStringLiteral("--json")}).out.toUtf8()).object();
        QCOMPARE(panel[QStringLiteral("configured")], true);
        QCOMPARE(panel[QStringLiteral("signedIn")], false);
        QCOMPARE(panel[QStringLiteral("headline")], QStringLiteral("Quorvane"));
        QCOMPARE(panel[QStringLiteral("subline")], QStringLiteral("Sign in to see live cloud status"));
        // Null has to be written out. Leaving the key out would fail, as undefined is not equal to
        // null.
        QCOMPARE(panel[QStringLiteral("error")], QJsonValue(QJsonValue::Null));
        QCOMPARE(panel[QStringLiteral("worst")], QJsonValue(QJsonValue::Null));
        QCOMPARE(panel[QStringLiteral("lastFetch")], QJsonValue(QJsonValue::Null));
        QCOMPARE(panel[QStringLiteral("openCount")], 0);
        QCOMPARE(panel[QStringLiteral("incidents")], QJsonArray());

        const Run waybar = run({QStringLiteral("status"), QStringLiteral("--format"), QStringLiteral("waybar")});
        QCOMPARE(waybar.exitCode, 0);
        // Waybar reads one JSON object per line, so the whole object has to be on a single line
        // that ends in a newline.
        QCOMPARE(waybar.out.count(QLatin1Char('\n')), 1);
        const QJsonObject bar = QJsonDocument::fromJson(waybar.out.toUtf8()).object();
        QCOMPARE(bar[QStringLiteral("alt")], QStringLiteral("signed-out"));
        QCOMPARE(bar[QStringLiteral("class")], QJsonArray{QStringLiteral("signed-out")});
        QCOMPARE(run({QStringLiteral("status"), QStringLiteral("--format"), QStringLiteral("line")}).out,
                 QStringLiteral("Quorvane: signed out\n"));
    }

    void signedInShowsTheLivePanel()
    {
        // Declared in the test body so that the service is still there for the second run, the one
        // in text form.
        DemoService demo({QStringLiteral("--scenario"), QStringLiteral("lively")});
        install(demo.configJson());
        QVERIFY(demo.storeSignIn());

        const Run json = run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject panel = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(panel[QStringLiteral("signedIn")], true);
        QCOMPARE(panel[QStringLiteral("org")], QStringLiteral("Contoso Demo"));
        QCOMPARE(panel[QStringLiteral("nudge")], true);
        QCOMPARE(panel[QStringLiteral("failures")], 0);
        // A missing or null lastFetch turns into an empty string here, which does not parse as a
        // date and so fails.
        QVERIFY(QDateTime::fromString(panel[QStringLiteral("lastFetch")].toString(), Qt::ISODateWithMs).isValid());
        QVERIFY(panel[QStringLiteral("subline")].toString().startsWith(QStringLiteral("Contoso Demo · Checked ")));
        const QJsonArray providers = panel[QStringLiteral("providers")].toArray();
        // The lower bound also keeps the tooltip loop from passing on an empty list.
        QVERIFY(providers.size() >= 10);
        for (const QJsonValue &provider : providers)
            QVERIFY(!provider[QStringLiteral("tooltip")].toString().isEmpty());
        for (const QJsonValue &card : panel[QStringLiteral("incidents")].toArray())
            QVERIFY(card[QStringLiteral("items")].toArray().size() <= 4);

        // No secret reaches the terminal.
        const QString refreshToken = keychain.get(QStringLiteral("refresh_token")).value_or(QStringLiteral("missing"));
        // Compared with what the keychain holds after the JSON run, so no token has to be spelled
        // out in the test.
        QVERIFY(!json.out.contains(refreshToken));
        const Run text = run({QStringLiteral("status")});
        QCOMPARE(text.exitCode, 0);
        QVERIFY(text.out.contains(QLatin1String("All providers")));
        QVERIFY(!text.out.contains(refreshToken));
    }

    // Both output forms get the same texts, because each has its own way of making them harmless:
    // text replaces characters, JSON escapes them.
    void outsideTextsCannotSteerTheTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("text") << QStringList{QStringLiteral("status")};
        QTest::newRow("JSON") << QStringList{QStringLiteral("status"), QStringLiteral("--json")};
    }

    void outsideTextsCannotSteerTheTerminal()
    {
        QFETCH(QStringList, arguments);
        // Retitles the window, clears the screen, turns the line around, and a C1 escape.
        const QString name = QStringLiteral("\x1b]0;owned\x07"
                                            "AWS");
        const QString title = QStringLiteral("\x1b[2J\u202Eevil\u009B31m");
        DemoService demo;
        install(demo.configJson());
        QVERIFY(demo.storeSignIn());
        // Has to succeed before the command runs, since the checks below look for these very texts
        // in its output.
        QCOMPARE(
            demo.control(QStringLiteral("status"),
                         Documents::status({Documents::provider(name, QStringLiteral("incident"),
                                                                {Documents::item(title, QStringLiteral("major"))})})),
            200);

        const Run status = run(arguments);

        QCOMPARE(status.exitCode, 0);
        // JSON itself demands escapes only for quotes, backslashes and characters below U+0020.
        // U+202E and U+009B are above that, so the command has to escape them as well.
        for (const QChar forbidden : {QChar(0x1b), QChar(0x07), QChar(0x202E), QChar(0x9B)})
            QVERIFY2(!status.out.contains(forbidden), qPrintable(status.out));
        if (arguments.contains(QStringLiteral("--json"))) {
            // Escaped, not changed: a JSON reader gets the service's texts back.
            const QJsonObject panel = QJsonDocument::fromJson(status.out.toUtf8()).object();
            const QJsonObject card = panel[QStringLiteral("incidents")].toArray().first().toObject();
            QCOMPARE(card[QStringLiteral("name")], name);
            QCOMPARE(card[QStringLiteral("items")].toArray().first()[QStringLiteral("title")], title);
        } else {
            // Control characters below U+0020 become their visible pictures, so ESC turns into ␛
            // and BEL into ␇. In the title U+202E is dropped and U+009B becomes U+FFFD, which
            // leaves the harmless rest "31m" as plain text.
            QVERIFY2(status.out.contains(QStringLiteral("␛]0;owned␇AWS")), qPrintable(status.out));
            QVERIFY2(status.out.contains(QStringLiteral("␛[2Jevil\uFFFD31m")), qPrintable(status.out));
        }
    }

    // Version and help have to work without a configuration. Wrong usage exits with 2, apart from
    // the 1 that status gives when config.json is missing.
    void versionAndHelp()
    {
        install(std::nullopt);
        const Run version = run({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith(QLatin1String("quorvane ")));
        const Run help = run({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QLatin1String("status")));
        const Run unknown = run({QStringLiteral("--frobnicate")});
        QCOMPARE(unknown.exitCode, 2);
        QCOMPARE(run({QStringLiteral("status"), QStringLiteral("--format"), QStringLiteral("html")}).exitCode, 2);
        QCOMPARE(run({QStringLiteral("status"), QStringLiteral("--format")}).exitCode, 2);
        // Each option is valid alone, but both choose the output form, so together they are
        // refused.
        QCOMPARE(run({QStringLiteral("status"), QStringLiteral("--json"), QStringLiteral("--format"),
                      QStringLiteral("line")})
                     .exitCode,
                 2);
    }
};

// Starts a QCoreApplication, so the tests need no display. The moc file is included below because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(StatusCommandTest)
#include "tst_status_command.moc"
