// `quorvane sign-in` and `quorvane sign-out` end to end: a bundle whose config.json points at
// the demo service, a browser script that follows the authorize redirect and opens the answer
// with the handler Quorvane registered, the secret store of the private session.

#include "DemoService.h"
#include "TestBundle.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <utility>

namespace {

const QString standInBrowser = QStringLiteral(QUORVANE_SOURCE_DIR "/tools/stand-in-browser");

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

std::optional<QString> storedRefreshToken()
{
    const Run lookup = run(QStringLiteral("secret-tool"),
                           {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("QuorvaneCloud"),
                            QStringLiteral("account"), QStringLiteral("refresh_token")});
    if (lookup.exitCode != 0 || lookup.output.isEmpty())
        return std::nullopt;
    return lookup.output.trimmed();
}

// A browser script for the rows that answer differently from the stand-in browser. It reads
// the state from the authorize address and opens `answer` (with STATE replaced) with $QUORVANE.
QByteArray answeringBrowser(const QString &answer)
{
    return "#!/bin/sh\n"
           "state=$(printf '%s' \"$1\" | sed -n 's/.*[?&]state=\\([^&]*\\).*/\\1/p')\n"
           "answer=$(printf '%s' '"
        + answer.toUtf8()
        + "' | sed \"s/STATE/$state/\")\n"
          "exec \"$QUORVANE\" -- \"$answer\"\n";
}

// `quorvane sign-in` first prints the address it opens, so it can be pasted into a browser that
// did not come up. Returns that address and the output after its line.
std::pair<QUrl, QString> openedAddress(const QString &output)
{
    const QString prefix = QStringLiteral("Opening in your browser: ");
    const qsizetype end = output.indexOf(QLatin1Char('\n'));
    if (!output.startsWith(prefix) || end < 0)
        return {QUrl(), output};
    return {QUrl(output.mid(prefix.size(), end - prefix.size()), QUrl::StrictMode), output.mid(end + 1)};
}

} // namespace

class SignInCommandTest final : public QObject
{
    Q_OBJECT

private:
    SecretServiceKeychain keychain;
    std::unique_ptr<DemoService> m_demo;
    QTemporaryDir m_root;

    // A bundle as the build lays it out, with the demo's config.json, in a folder of this name.
    QString makeBundle(const QString &folder) { return ::makeBundle(m_root.filePath(folder), m_demo->configJson()); }

    QString writeBrowser(const QString &name, const QByteArray &script)
    {
        const QString path = m_root.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return {};
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static QProcessEnvironment withBrowser(const QString &browser, const QString &quorvane = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BROWSER"), browser);
        if (!quorvane.isEmpty())
            environment.insert(QStringLiteral("QUORVANE"), quorvane);
        return environment;
    }

    // Every secret the demo service has seen or handed out and the one in the secret store.
    QStringList secrets()
    {
        QStringList found;
        for (const QJsonValue &request : m_demo->requests()) {
            const QJsonObject form = request[QStringLiteral("form")].toObject();
            for (const QString &field :
                 {QStringLiteral("code"), QStringLiteral("code_verifier"), QStringLiteral("refresh_token")})
                if (form.contains(field))
                    found.append(form[field].toString());
            const QString authorization = request[QStringLiteral("authorization")].toString();
            if (authorization.startsWith(QLatin1String("Bearer ")))
                found.append(authorization.mid(7));
        }
        if (const std::optional<QString> token = storedRefreshToken())
            found.append(*token);
        found.removeAll(QString());
        return found;
    }

    // Files of the private session (its runtime and temporary folders too, where the sign-in's
    // socket and lock live) and of the bundle that hold any of `secrets`.
    QStringList filesHolding(const QStringList &secrets)
    {
        QStringList holding;
        for (const QString &root : {QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"),
                                    qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CACHE_HOME"),
                                    qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), m_root.path()}) {
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray content = file.readAll();
                for (const QString &secret : secrets)
                    if (content.contains(secret.toUtf8()))
                        holding.append(file.fileName());
            }
        }
        return holding;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_demo = std::make_unique<DemoService>();
        QVERIFY(m_root.isValid());
    }

    void init()
    {
        keychain.remove(QStringLiteral("refresh_token"));
        keychain.remove(QStringLiteral("username"));
        QCOMPARE(m_demo->control(QStringLiteral("reset")), 200);
    }

    void signInThroughTheBrowser_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("bundle") << QStringLiteral("bundle");
        // The desktop entry's Exec must survive quoting, and the browser must read it back.
        QTest::newRow("bundle in a folder whose name needs escaping")
            << QStringLiteral("Dana's \"apps\" $HOME 100%/bundle");
    }

    void signInThroughTheBrowser()
    {
        QFETCH(QString, folder);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        // The sanitizer runtime asks llvm-symbolizer for a frame with `CODE "<module>" 0x<offset>`,
        // the module's path between double quotes and unescaped. llvm-symbolizer 14 cannot parse a
        // path holding `"`, echoes the line without the empty line that ends an answer, and the
        // runtime waits for that line forever. The leak check at exit symbolizes every leaked
        // block, suppressed ones included, and each one's first frame is the runtime's malloc
        // inside quorvane itself: the sign-in succeeds, then never exits. The row passes here with
        // ASAN_OPTIONS=external_symbolizer_path=/usr/bin/addr2line, which gets the path as an
        // argument, and in the plain build.
        if (folder.contains(QLatin1Char('"')))
            QSKIP("a program whose path holds a double quote hangs in the sanitizer's leak check at exit");
#endif
#endif
        const QString quorvane = makeBundle(folder);
        QVERIFY(!quorvane.isEmpty());

        const Run signIn = run(quorvane, {QStringLiteral("sign-in")}, withBrowser(standInBrowser));
        const auto [opened, rest] = openedAddress(signIn.output);
        QCOMPARE(rest, QStringLiteral("Signed in as dana@contoso.example\n"));
        QCOMPARE(signIn.exitCode, 0);
        QVERIFY(storedRefreshToken());
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery),
                 QUrl(m_demo->baseURL() + QStringLiteral("/organizations/oauth2/v2.0/authorize")));
        QVERIFY(QUrlQuery(opened).hasQueryItem(QStringLiteral("state")));

        const Run status = run(quorvane, {QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(status.exitCode, 0);
        const QJsonObject panel = QJsonDocument::fromJson(status.output.toUtf8()).object();
        QCOMPARE(panel[QStringLiteral("signedIn")], QJsonValue(true));
        QVERIFY(!panel[QStringLiteral("providers")].toArray().isEmpty());

        const QStringList secrets = this->secrets();
        QVERIFY(secrets.size() >= 4); // code, verifier, bearer token, refresh tokens
        for (const QString &secret : secrets) {
            QVERIFY(!signIn.output.contains(secret));
            QVERIFY(!status.output.contains(secret));
        }
        QCOMPARE(filesHolding(secrets), QStringList());
    }

    // A terminal's `status` and a status bar's both start without an access token and renew
    // the one stored sign-in at the same moment. The identity platform takes a second use of a
    // rotated refresh token as theft and revokes the sign-in; both must stay signed in.
    void twoProcessesRefreshingAtOnceStaySignedIn()
    {
        const QString quorvane = makeBundle(QStringLiteral("bundle"));
        QCOMPARE(run(quorvane, {QStringLiteral("sign-in")}, withBrowser(standInBrowser)).exitCode, 0);
        // The first renewal is answered late, so the second process asks while it is under way.
        QCOMPARE(
            m_demo->control(QStringLiteral("fault"),
                            QJsonObject{{QStringLiteral("path"), QStringLiteral("/organizations/oauth2/v2.0/token")},
                                        {QStringLiteral("delayMs"), 500},
                                        {QStringLiteral("times"), 1}}),
            200);

        QProcess first;
        QProcess second;
        for (QProcess *status : {&first, &second})
            status->start(quorvane, {QStringLiteral("status"), QStringLiteral("--json")});
        for (QProcess *status : {&first, &second}) {
            QVERIFY(status->waitForFinished(60'000));
            const QJsonObject panel = QJsonDocument::fromJson(status->readAllStandardOutput()).object();
            QCOMPARE(panel[QStringLiteral("signedIn")], QJsonValue(true));
            QCOMPARE(status->exitCode(), 0);
        }

        const Run after = run(quorvane, {QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(QJsonDocument::fromJson(after.output.toUtf8()).object()[QStringLiteral("signedIn")], QJsonValue(true));
        QCOMPARE(after.exitCode, 0);
    }

    // The sign-in stands when the service then fails; the failure follows as a second line.
    void signInStandsWhenTheFirstRefreshFails()
    {
        const QString quorvane = makeBundle(QStringLiteral("bundle"));
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/v1/status")},
                                             {QStringLiteral("status"), 404}}),
                 200);

        const Run signIn = run(quorvane, {QStringLiteral("sign-in")}, withBrowser(standInBrowser));

        QCOMPARE(
            openedAddress(signIn.output).second,
            QStringLiteral("Signed in as dana@contoso.example\nQuorvane service returned HTTP 404. Will retry.\n"));
        QCOMPARE(signIn.exitCode, 0);
        QVERIFY(storedRefreshToken());
    }

    void refusedSignIn_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("output");
        QTest::newRow("the user declines") << QStringLiteral(
            "quorvaneapp://"
            "auth?error=access_denied&error_description=AADSTS65004%3A%20User%20declined%20to%20consent.&state=STATE")
                                           << QStringLiteral("AADSTS65004: User declined to consent.\n");
    }

    void refusedSignIn()
    {
        QFETCH(QString, answer);
        QFETCH(QString, output);
        const QString quorvane = makeBundle(QStringLiteral("bundle"));
        const QString browser = writeBrowser(QStringLiteral("answering-browser"), answeringBrowser(answer));
        QVERIFY(!browser.isEmpty());

        const Run signIn = run(quorvane, {QStringLiteral("sign-in")}, withBrowser(browser, quorvane));
        QCOMPARE(openedAddress(signIn.output).second, output);
        QCOMPARE(signIn.exitCode, 1);
        QVERIFY(!storedRefreshToken());
        QVERIFY(!m_demo->requestPaths().contains(QStringLiteral("/organizations/oauth2/v2.0/token")));
    }

    // Ctrl+C or SIGTERM while the browser is open ends the wait as a cancelled sign-in.
    void interruptedSignInIsCancelled()
    {
        const QString quorvane = makeBundle(QStringLiteral("bundle"));
        const QString opened = m_root.filePath(QStringLiteral("opened"));
        const QString browser =
            writeBrowser(QStringLiteral("silent-browser"), "#!/bin/sh\ntouch '" + opened.toUtf8() + "'\n");
        QVERIFY(!browser.isEmpty());

        QProcess signIn;
        signIn.setProcessEnvironment(withBrowser(browser));
        signIn.setProcessChannelMode(QProcess::MergedChannels);
        signIn.start(quorvane, {QStringLiteral("sign-in")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), 60'000);
        signIn.terminate();
        QVERIFY(signIn.waitForFinished(60'000));

        QCOMPARE(openedAddress(QString::fromUtf8(signIn.readAll())).second, QStringLiteral("Sign-in was cancelled\n"));
        QCOMPARE(signIn.exitStatus(), QProcess::NormalExit);
        QCOMPARE(signIn.exitCode(), 1);
        QVERIFY(!storedRefreshToken());
    }

    // The desktop runs `quorvane -- %u`: what follows "--" is an address, never an option.
    void schemeHandlerEntry_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        const QString usage = QStringLiteral("quorvane: '--' takes one quorvaneapp: address\nTry 'quorvane --help'.\n");
        const QString nobody = QStringLiteral("No sign-in is waiting for this answer.\n");
        QTest::newRow("an option after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << 2 << usage;
        QTest::newRow("a web address after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("https://example.com/")} << 2 << usage;
        QTest::newRow("two addresses after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("quorvaneapp://auth?code=1"),
                           QStringLiteral("quorvaneapp://auth")}
            << 2 << usage;
        QTest::newRow("an answer nobody waits for")
            << QStringList{QStringLiteral("--"), QStringLiteral("quorvaneapp://auth?code=1&state=2")} << 1 << nobody;
        QTest::newRow("an answer without --")
            << QStringList{QStringLiteral("quorvaneapp://auth?code=1&state=2")} << 1 << nobody;
    }

    void schemeHandlerEntry()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        const Run handler = run(makeBundle(QStringLiteral("bundle")), arguments);
        QCOMPARE(handler.output, output);
        QCOMPARE(handler.exitCode, exitCode);
    }

    void signOutForgetsTheSignIn()
    {
        const QString quorvane = makeBundle(QStringLiteral("bundle"));
        QCOMPARE(run(quorvane, {QStringLiteral("sign-in")}, withBrowser(standInBrowser)).exitCode, 0);

        const Run signOut = run(quorvane, {QStringLiteral("sign-out")});
        QCOMPARE(signOut.output, QStringLiteral("Signed out\n"));
        QCOMPARE(signOut.exitCode, 0);
        QVERIFY(!storedRefreshToken());

        const Run status = run(quorvane, {QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(QJsonDocument::fromJson(status.output.toUtf8()).object()[QStringLiteral("signedIn")],
                 QJsonValue(false));
    }

    // A sign-out in a terminal ends the sign-in of the Quorvane already running, at once, not
    // when its cached access token expires an hour later.
    void signOutReachesTheRunningQuorvane()
    {
        const QString quorvane = makeBundle(QStringLiteral("bundle"));
        QCOMPARE(run(quorvane, {QStringLiteral("sign-in")}, withBrowser(standInBrowser)).exitCode, 0);
        QProcess running;
        running.start(quorvane, {QStringLiteral("status"), QStringLiteral("--watch"), QStringLiteral("--json")});
        // What the last panel printed says.
        QJsonValue latest;
        const auto signedIn = [&running, &latest] {
            while (running.canReadLine())
                latest = QJsonDocument::fromJson(running.readLine()).object()[QStringLiteral("signedIn")];
            return latest;
        };
        QTRY_COMPARE_WITH_TIMEOUT(signedIn(), QJsonValue(true), 30'000);

        QCOMPARE(run(quorvane, {QStringLiteral("sign-out")}).exitCode, 0);

        QTRY_COMPARE_WITH_TIMEOUT(signedIn(), QJsonValue(false), 10'000);
        running.kill();
        running.waitForFinished();
    }
};

QTEST_MAIN(SignInCommandTest)
#include "tst_sign_in_command.moc"
