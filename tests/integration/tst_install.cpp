#include "Await.h"
#include "DemoService.h"
#include "FakePlatform.h"
#include "RawHttpServer.h"
#include "TarBuilder.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/RenameExchange.h"
#include "update/Updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray identifier("app.quorvane.Quorvane");
const QByteArray team("TEAM1");

// Code signing at its seam: a bundle counts as signed for the identifier and team written in its
// _CodeSignature/stand-in. The real scheme has its own tests; these are about the install.
class StandInSigning final : public CodeSigning
{
public:
    std::optional<QString> selfTeamID() const override { return ownTeam; }
    int staticCode(const QString &bundlePath) const override
    {
        return QFileInfo(bundlePath).isDir() ? codeSigningOK : notABundle;
    }
    int compileRequirement(const QString &text, CodeRequirement &requirement) const override
    {
        static const QRegularExpression clauses(QStringLiteral(
            R"re(^anchor apple generic and identifier "([^"]*)" and certificate leaf\[subject\.OU\] = "([^"]*)"$)re"));
        const QRegularExpressionMatch match = clauses.match(text);
        if (!match.hasMatch())
            return requirementSyntax;
        requirement = CodeRequirement{match.captured(1), match.captured(2)};
        return codeSigningOK;
    }
    int checkValidity(const QString &bundlePath, const CodeRequirement &requirement, int) const override
    {
        QFile signature(bundlePath + QStringLiteral("/_CodeSignature/stand-in"));
        if (!signature.open(QIODevice::ReadOnly))
            return noSignature;
        const QList<QByteArray> lines = signature.readAll().split('\n');
        if (lines.value(0) != requirement.identifier.toUtf8())
            return identifierMismatch;
        return lines.value(1) == requirement.teamID.toUtf8() ? codeSigningOK : teamMismatch;
    }

    std::optional<QString> ownTeam = QString::fromLatin1(team);
};

class RefusingReplacer final : public ItemReplacer
{
public:
    std::optional<QString> exchange(const QString &, const QString &) override
    {
        return QStringLiteral("Couldn't replace the installed app: Device or resource busy");
    }
    bool remove(const QString &path) override { return RenameExchange().remove(path); }
};

// Answers --version as the app does, but only when started as the install starts it: without the
// session's bus or display, in its working directory as home.
QByteArray program(const QByteArray &version)
{
    return "#!/bin/sh\n[ -z \"$DBUS_SESSION_BUS_ADDRESS$DISPLAY$WAYLAND_DISPLAY\" ] && [ \"$HOME\" = \"$PWD\" ] || "
           "exit 3\n"
           "echo quorvane "
        + version + "\n";
}

QByteArray bundleJson(const QByteArray &version)
{
    return "{\"identifier\": \"" + identifier + "\", \"version\": \"" + version + "\"}\n";
}

// A release as the release tool packs it; `signedFor` empty leaves it unsigned.
TarBuilder releaseTree(const QByteArray &version, const QByteArray &app = "Quorvane.app",
                       const QByteArray &signedFor = identifier + '\n' + team)
{
    TarBuilder tar;
    tar.directory(app + '/')
        .directory(app + "/bin/")
        .file(app + "/bin/quorvane", program(version), 0755)
        .directory(app + "/share/")
        .directory(app + "/share/quorvane/")
        .file(app + "/share/quorvane/bundle.json", bundleJson(version))
        .file(app + "/share/quorvane/config.json", "{}\n");
    if (!signedFor.isEmpty())
        tar.directory(app + "/_CodeSignature/").file(app + "/_CodeSignature/stand-in", signedFor);
    return tar;
}

// A signed release 1.1.0 whose program is `script` with `mode`; `info` is its bundle.json.
TarBuilder releaseWith(const QByteArray &script, int mode = 0755, const QByteArray &info = bundleJson("1.1.0"))
{
    TarBuilder tar;
    tar.directory("Quorvane.app/").directory("Quorvane.app/bin/");
    if (!script.isEmpty())
        tar.file("Quorvane.app/bin/quorvane", script, mode);
    return tar.directory("Quorvane.app/share/")
        .directory("Quorvane.app/share/quorvane/")
        .file("Quorvane.app/share/quorvane/bundle.json", info)
        .directory("Quorvane.app/_CodeSignature/")
        .file("Quorvane.app/_CodeSignature/stand-in", identifier + '\n' + team);
}

QByteArray releaseArchive(const QByteArray &version, const QByteArray &app = "Quorvane.app",
                          const QByteArray &signedFor = identifier + '\n' + team)
{
    return releaseTree(version, app, signedFor).gzip();
}

void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

// Every entry below `root` with its type, mode and content: two equal snapshots mean the tree is
// byte-for-byte the same.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        QString line = QDir(root).relativeFilePath(entry.filePath()) + QLatin1Char(' ')
            + QString::number(int(entry.permissions()), 16);
        if (entry.isSymLink()) {
            line += QStringLiteral(" -> ") + entry.symLinkTarget();
        } else if (entry.isFile()) {
            QFile file(entry.filePath());
            file.open(QIODevice::ReadOnly);
            line += QLatin1Char(' ') + QString::fromLatin1(file.readAll().toBase64());
        }
        entries.append(line);
    }
    entries.sort();
    return entries;
}

// What installs left in the temporary folder (other fixtures keep their own things there).
QStringList temporaryEntries()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("QuorvaneUpdate-*")},
                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// An installed bundle in a folder of the user's, and an updater that would replace it.
struct Installation
{
    explicit Installation(const QString &baseURL,
                          std::shared_ptr<ItemReplacer> replacer = std::make_shared<RenameExchange>(),
                          const QString &bundleName = QStringLiteral("Quorvane.app"))
        : installed(folder.filePath(bundleName))
    {
        writeFile(installed + QStringLiteral("/bin/quorvane"), program("1.0.0"),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(installed + QStringLiteral("/share/quorvane/bundle.json"), bundleJson("1.0.0"));
        writeFile(installed + QStringLiteral("/_CodeSignature/stand-in"), identifier + '\n' + team);
        before = snapshot(installed);

        Platform platform = fake.platform();
        platform.bundle = std::make_shared<LinuxBundle>(installed);
        platform.codeSigning = signing;
        platform.replacer = replacer;
        updater = std::make_unique<Updater>(baseURL, platform);
    }

    // Checks for the release and installs it, as the command line does.
    void install()
    {
        await(updater->check(true));
        QVERIFY2(updater->available(), qPrintable(updater->phase().message));
        // The staged copy has 10 s to answer before it counts as not running.
        await(updater->install(Updater::AfterInstall::keepRunning), std::chrono::seconds(10) + awaitTimeout);
    }

    [[nodiscard]] QString staged() const
    {
        return QFileInfo(installed).path() + QStringLiteral("/.") + QFileInfo(installed).fileName()
            + QStringLiteral(".update");
    }

    QTemporaryDir folder{QDir::homePath() + QStringLiteral("/apps-XXXXXX")};
    QString installed;
    QStringList before;
    FakePlatform fake;
    std::shared_ptr<StandInSigning> signing = std::make_shared<StandInSigning>();
    std::unique_ptr<Updater> updater;
};

// A loopback server of canned raw answers, for what the demo service does not do: redirects and
// lying lengths. Records the paths it was asked for.
class CannedServer final : public QTcpServer
{
public:
    CannedServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    asked.append(path);
                    socket->write(answers.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                });
            }
        });
    }
    [[nodiscard]] QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    QHash<QByteArray, QByteArray> answers;
    QList<QByteArray> asked;
};

QByteArray downloadsDocument(const QByteArray &archive)
{
    const QJsonObject release{
        {"version", "1.1.0"},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
        {"url", "https://quorvane.example/q.tar.gz"}};
    return QJsonDocument(QJsonObject{{"linux", release}}).toJson(QJsonDocument::Compact);
}

QByteArray okAnswer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

} // namespace

// The install swaps the installed bundle for a verified release, or fails with one line and
// leaves the installed bundle exactly as it was and nothing in the temporary folder.
class InstallTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QCOMPARE(m_demo.control(QStringLiteral("reset")), 200); }

    // The table of install failures, step by step, and the success that ends it.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("sha256"); // empty: the archive's own
        QTest::addColumn<int>("downloadStatus");
        QTest::addColumn<bool>("refuseReplace");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("staged"); // what is beside the installed bundle afterwards

        const QByteArray good = releaseArchive("1.1.0");
        const QString upper =
            QString::fromLatin1(QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex().toUpper());
        const QString notSigned =
            QStringLiteral("The update isn't signed by the same developer (code %1), so it wasn't installed.");
        QTest::newRow("status not 200") << good << QString() << 503 << false
                                        << "Download failed. Please try again later."
                                        << "stale";
        QTest::newRow("digest differs") << good << QString(64, QLatin1Char('0')) << 200 << false
                                        << "The download didn't match its checksum, so it wasn't installed."
                                        << "stale";
        QTest::newRow("digest with surrounding spaces")
            << good << QStringLiteral(" %1 ").arg(upper) << 200 << false
            << "The download didn't match its checksum, so it wasn't installed."
            << "stale";
        QTest::newRow("attach: not an archive") << QByteArray("not gzip") << QString() << 200 << false
                                                << "The update's archive is damaged, so it wasn't installed."
                                                << "stale";
        QTest::newRow("attach: an entry escapes")
            << TarBuilder().directory("Quorvane.app/").file("Quorvane.app/../../../escaped", "x").gzip() << QString()
            << 200 << false << "The update's archive holds an unsafe entry, so it wasn't installed."
            << "stale";
        QTest::newRow("no app") << TarBuilder().directory("Quorvane/").file("Quorvane/readme", "hi").gzip() << QString()
                                << 200 << false << "The update didn't contain the app."
                                << "stale";
        QTest::newRow("extension in another case")
            << TarBuilder().directory("Quorvane.App/").file("Quorvane.App/readme", "hi").gzip() << QString() << 200
            << false << "The update didn't contain the app."
            << "stale";
        QTest::newRow("unsigned") << releaseArchive("1.1.0", "Quorvane.app", {}) << QString() << 200 << false
                                  << notSigned.arg(noSignature) << "stale";
        QTest::newRow("another team") << releaseArchive("1.1.0", "Quorvane.app", identifier + "\nTEAM2") << QString()
                                      << 200 << false << notSigned.arg(teamMismatch) << "stale";
        QTest::newRow("another identifier")
            << releaseArchive("1.1.0", "Quorvane.app", "app.example.Other\n" + team) << QString() << 200 << false
            << notSigned.arg(identifierMismatch) << "stale";
        // Of two apps the first by name is the one checked, whatever order the archive has.
        QTest::newRow("two apps, the first by name unsigned")
            << releaseTree("1.1.0").directory("A.app/").file("A.app/readme", "hi").gzip() << QString() << 200 << false
            << notSigned.arg(noSignature) << "stale";
        QTest::newRow("version 1.1 against 1.1.0") << releaseArchive("1.1") << QString() << 200 << false
                                                   << "The update's version didn't match. It wasn't installed."
                                                   << "stale";
        // Signed, and yet no app that would start.
        const QString invalid = QStringLiteral("The update isn't a valid app.");
        QTest::newRow("no bin/quorvane") << releaseWith({}).gzip() << QString() << 200 << false << invalid << "stale";
        QTest::newRow("bin/quorvane not executable")
            << releaseWith(program("1.1.0"), 0644).gzip() << QString() << 200 << false << invalid << "stale";
        QTest::newRow("bin/quorvane a link") << releaseWith({})
                                                    .file("Quorvane.app/bin/real", program("1.1.0"), 0755)
                                                    .symlink("Quorvane.app/bin/quorvane", "real")
                                                    .gzip()
                                             << QString() << 200 << false << invalid << "stale";
        QTest::newRow("another app's information")
            << releaseWith(program("1.1.0"), 0755, R"({"identifier": "app.example.Other", "version": "1.1.0"})").gzip()
            << QString() << 200 << false << invalid << "stale";
        // The staged copy is started before the swap; one that doesn't answer as the release goes.
        const QString doesNotRun =
            QStringLiteral("The update doesn't run on this computer, so it wasn't installed: %1");
        QTest::newRow("answers another version") << releaseWith(program("1.0.9")).gzip() << QString() << 200 << false
                                                 << doesNotRun.arg("quorvane 1.0.9") << "none";
        QTest::newRow("a library missing")
            << releaseWith(
                   "#!/bin/sh\necho 'quorvane: error while loading shared libraries: libQt9Core.so.9: cannot open "
                   "shared object file' >&2\nexit 127\n")
                   .gzip()
            << QString() << 200 << false
            << doesNotRun.arg(
                   "quorvane: error while loading shared libraries: libQt9Core.so.9: cannot open shared object file")
            << "none";
        QTest::newRow("no answer") << releaseWith("#!/bin/sh\nexec sleep 60\n").gzip() << QString() << 200 << false
                                   << doesNotRun.arg("it gave no answer within 10 seconds") << "none";
        // A refused tree deeper than the longest path the system takes is still removed whole.
        QByteArray deep = "Quorvane.app";
        for (int i = 0; i < 20; ++i)
            deep += '/' + QByteArray(200, 'd');
        QTest::newRow("unsigned, deeper than PATH_MAX")
            << releaseTree("1.1.0", "Quorvane.app", {})
                   .pax("path", deep + "/leaf")
                   .file("Quorvane.app/placeholder", "x")
                   .gzip()
            << QString() << 200 << false << notSigned.arg(noSignature) << "stale";
        QTest::newRow("replace refused") << good << QString() << 200 << true
                                         << "Couldn't replace the installed app: Device or resource busy"
                                         << "new";
        QTest::newRow("success, digest in upper case") << good << upper << 200 << false << QString() << "none";
    }

    void failures()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, sha256);
        QFETCH(int, downloadStatus);
        QFETCH(bool, refuseReplace);
        QFETCH(QString, failure);
        QFETCH(QString, staged);

        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        const QJsonObject release{{"version", "1.1.0"},
                                  {"sha256", sha256.isEmpty() ? digest : sha256},
                                  {"url", "https://quorvane.example/elsewhere.tar.gz"}};
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), QJsonObject{{"linux", release}}), 200);
        QCOMPARE(m_demo.control(QStringLiteral("download/linux"), archive), 200);
        if (downloadStatus != 200)
            QCOMPARE(m_demo.control(QStringLiteral("fault"),
                                    QJsonObject{{"path", "/api/download/linux"}, {"status", downloadStatus}}),
                     200);

        Installation it(m_demo.baseURL(),
                        refuseReplace ? std::shared_ptr<ItemReplacer>(std::make_shared<RefusingReplacer>())
                                      : std::make_shared<RenameExchange>());
        // A stale staged copy from an earlier run; the copy step removes it first.
        writeFile(it.staged() + QStringLiteral("/stale"), "old");
        it.install();

        QCOMPARE(temporaryEntries(), QStringList());
        QVERIFY(it.updater->available());
        if (failure.isEmpty()) {
            QCOMPARE(it.updater->phase().kind, Phase::Kind::installing);
            QCOMPARE(LinuxBundle(it.installed).version(), QStringLiteral("1.1.0"));
            QFile newProgram(it.installed + QStringLiteral("/bin/quorvane"));
            QVERIFY(newProgram.open(QIODevice::ReadOnly));
            QCOMPARE(newProgram.readAll(), program("1.1.0"));
            QVERIFY(QFileInfo(newProgram).isExecutable());
        } else {
            QCOMPARE(it.updater->phase(), (Phase{Phase::Kind::failed, failure}));
            QCOMPARE(snapshot(it.installed), it.before);
        }
        if (staged == QLatin1String("stale"))
            QVERIFY(QFileInfo::exists(it.staged() + QStringLiteral("/stale")));
        else if (staged == QLatin1String("new"))
            QCOMPARE(LinuxBundle(it.staged()).version(), QStringLiteral("1.1.0"));
        else
            QVERIFY(!QFileInfo::exists(it.staged()));

        // Nothing of a sign-in travels with the check or the download.
        for (const QJsonValue &request : m_demo.requests())
            QVERIFY(request.toObject().value(QStringLiteral("authorization")).isNull());
        QCOMPARE(m_demo.requestPaths().count(QStringLiteral("/api/download/linux")), 1);
    }

    // After a failure the same release installs at once, from a fresh working directory.
    void retryAfterFailure()
    {
        const QByteArray archive = releaseArchive("1.1.0");
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), downloadsDocument(archive)), 200);
        QCOMPARE(m_demo.control(QStringLiteral("download/linux"), archive), 200);
        QCOMPARE(m_demo.control(QStringLiteral("fault"),
                                QJsonObject{{"path", "/api/download/linux"}, {"status", 500}, {"times", 1}}),
                 200);
        Installation it(m_demo.baseURL());
        it.install();
        QCOMPARE(it.updater->phase().kind, Phase::Kind::failed);
        await(it.updater->install(Updater::AfterInstall::keepRunning));
        QCOMPARE(it.updater->phase().kind, Phase::Kind::installing);
        QCOMPARE(LinuxBundle(it.installed).version(), QStringLiteral("1.1.0"));
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // The other platform's release is never this build's.
    void macReleaseIgnored()
    {
        QCOMPARE(m_demo.control(QStringLiteral("downloads"),
                                QJsonObject{{"mac", QJsonObject{{"version", "9.0"}, {"sha256", "00"}, {"url", "x"}}},
                                            {"linux", QJsonValue::Null}}),
                 200);
        Installation it(m_demo.baseURL());
        await(it.updater->check(true));
        QCOMPARE(it.updater->phase(), Phase());
        QVERIFY(!it.updater->available());
    }

    // The updater goes with its store; a check still waiting on the network then ends without
    // touching it, whether its answer comes or the connection fails.
    void checkOutlivesItsUpdater_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("connection lost") << false;
    }
    void checkOutlivesItsUpdater()
    {
        QFETCH(bool, answered);
        // The first request is held; a retry after the lost connection is cut off too.
        QPointer<QTcpSocket> held;
        bool asked = false;
        RawHttpServer server([&](QTcpSocket *socket, const QByteArray &) {
            if (asked)
                socket->abort();
            else
                held = socket;
            asked = true;
        });
        Installation it(server.baseURL());
        const QCoro::Task<> check = it.updater->check(true);
        QTRY_VERIFY(held);
        it.updater.reset();
        if (answered)
            RawHttpServer::reply(held, "200 OK", downloadsDocument(releaseArchive("1.1.0")));
        else
            held->abort();
        QTRY_VERIFY(check.isReady());
    }

    void noConnection()
    {
        CannedServer server;
        const QByteArray archive = releaseArchive("1.1.0");
        server.answers.insert("/api/v1/downloads", okAnswer(downloadsDocument(archive)));
        Installation it(server.baseURL());
        await(it.updater->check(true));
        // The service goes away between the check and the download.
        server.close();
        await(it.updater->install(Updater::AfterInstall::keepRunning));
        QCOMPARE(it.updater->phase().kind, Phase::Kind::failed);
        QVERIFY(!it.updater->phase().message.isEmpty());
        QCOMPARE(snapshot(it.installed), it.before);
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // A redirect to another origin is not followed, and a download larger than any release is
    // cut off as soon as its length is known.
    void transportBounds_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("followed"); // a path the download was sent on to

        // The download carries no token: it follows to another origin, whose answer counts.
        QTest::newRow("redirect to another origin")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://localhost:%1/elsewhere\r\nContent-Length: 0\r\n\r\n")
            << "Download failed. Please try again later." << QByteArray("/elsewhere");
        QTest::newRow("too large") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 600000000\r\n\r\nstart")
                                   << "The server's answer was larger than 512 MB." << QByteArray();
    }

    void transportBounds()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);

        CannedServer server;
        server.answers.insert("/api/v1/downloads", okAnswer(downloadsDocument(releaseArchive("1.1.0"))));
        server.answers.insert("/api/download/linux", answer.replace("%1", QByteArray::number(server.serverPort())));
        Installation it(server.baseURL());
        it.install();
        QCOMPARE(it.updater->phase(), (Phase{Phase::Kind::failed, failure}));
        QFETCH(QByteArray, followed);
        QCOMPARE(server.asked.contains(followed), !followed.isEmpty());
        QCOMPARE(snapshot(it.installed), it.before);
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // A TMPDIR that names no folder we may use leaves the working directory to the system's
    // temporary folder, never to the root or the folder the app was started from.
    void unusableTemporaryFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("relative") << QStringLiteral("relative");
        QTest::newRow("empty") << QStringLiteral("empty");
    }

    void unusableTemporaryFolder()
    {
        QFETCH(QString, kind);
        const QByteArray archive = releaseArchive("1.1.0");
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), downloadsDocument(archive)), 200);
        QCOMPARE(m_demo.control(QStringLiteral("download/linux"), archive), 200);
        Installation it(m_demo.baseURL());
        await(it.updater->check(true));

        QTemporaryFile notAFolder;
        QVERIFY(notAFolder.open());
        const QByteArray unusable = kind == QLatin1String("missing") ? QFile::encodeName(QDir::tempPath()) + "/missing"
            : kind == QLatin1String("file")                          ? QFile::encodeName(notAFolder.fileName())
            : kind == QLatin1String("relative")                      ? QByteArray("tmp")
                                                                     : QByteArray();
        const QByteArray temporary = qgetenv("TMPDIR");
        // Watched for the working directory while the install runs: the system's folder, and the
        // places a bad choice would put it.
        QStringList seen;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            for (const QString &folder : {QStringLiteral("/tmp"), QStringLiteral("/"), QDir::currentPath()}) {
                for (const QString &name : QDir(folder).entryList({QStringLiteral("QuorvaneUpdate-*")}, QDir::Dirs))
                    seen.append(QDir(folder).filePath(name));
            }
        });
        watch.start(1);
        qputenv("TMPDIR", unusable);
        await(it.updater->install(Updater::AfterInstall::keepRunning));
        qputenv("TMPDIR", temporary);
        watch.stop();

        QCOMPARE(it.updater->phase().kind, Phase::Kind::installing);
        QCOMPARE(LinuxBundle(it.installed).version(), QStringLiteral("1.1.0"));
        QVERIFY(!seen.isEmpty());
        for (const QString &path : std::as_const(seen))
            QVERIFY2(path.startsWith(QLatin1String("/tmp/QuorvaneUpdate-")), qPrintable(path));
        QVERIFY(!QFileInfo::exists(seen.first()));
    }

    // Removal works relative to directory descriptors: names that are not UTF-8, trees deeper
    // than any path may be long, and read-only files all go, and a link is removed, never what
    // it leads to.
    void removal()
    {
        QTemporaryDir root;
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath(QStringLiteral("keep"));
        writeFile(outsideFile, "kept");
        const QString tree = root.filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree));
        const QByteArray base = QFile::encodeName(tree);
        QVERIFY(QFile::link(outside.path(), tree + QStringLiteral("/home")));
        writeFile(tree + QStringLiteral("/read-only"), "r", QFile::ReadOwner);
        const int odd = ::open((base + "/caf\xe9-\xff").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(odd >= 0);
        ::close(odd);
        // Beyond PATH_MAX, made one directory at a time.
        int fd = ::open(base.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        for (int level = 0; level < 40; ++level) {
            const QByteArray name(200, char('a' + level % 26));
            QCOMPARE(::mkdirat(fd, name.constData(), 0700), 0);
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            QVERIFY(next >= 0);
            fd = next;
        }
        QCOMPARE(::mkdirat(fd, "\xfe\xfe", 0700), 0);
        ::close(fd);

        QVERIFY(RenameExchange().remove(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
        QFile kept(outsideFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        // Nothing there is nothing left.
        QVERIFY(RenameExchange().remove(tree));
    }

    // The copy fails (here: the staged copy's name is longer than the file system takes). The
    // installed bundle stays; the text is cp's own.
    void copyFails()
    {
        const QByteArray archive = releaseArchive("1.1.0");
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), downloadsDocument(archive)), 200);
        QCOMPARE(m_demo.control(QStringLiteral("download/linux"), archive), 200);
        Installation it(m_demo.baseURL(), std::make_shared<RenameExchange>(),
                        QString(245, QLatin1Char('q')) + QStringLiteral(".app"));
        it.install();
        QCOMPARE(it.updater->phase().kind, Phase::Kind::failed);
        QVERIFY2(it.updater->phase().message.startsWith(QLatin1String("cp failed: ")),
                 qPrintable(it.updater->phase().message));
        QCOMPARE(snapshot(it.installed), it.before);
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // Without a signing team of its own the copy only opens the download in the browser.
    void cannotSelfUpdate()
    {
        const QByteArray archive = releaseArchive("1.1.0");
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), downloadsDocument(archive)), 200);
        Installation it(m_demo.baseURL());
        it.signing->ownTeam.reset();
        Platform platform = it.fake.platform();
        platform.bundle = std::make_shared<LinuxBundle>(it.installed);
        platform.codeSigning = it.signing;
        platform.replacer = std::make_shared<RenameExchange>();
        it.updater = std::make_unique<Updater>(m_demo.baseURL(), platform);
        await(it.updater->check(true));
        QVERIFY(!it.updater->canSelfUpdate());

        await(it.updater->install());
        QCOMPARE(it.fake.workspace->opened,
                 QList<QUrl>{QUrl(m_demo.baseURL() + QStringLiteral("/api/download/linux"))});
        QCOMPARE(it.updater->phase(), Phase());
        QVERIFY(!m_demo.requestPaths().contains(QStringLiteral("/api/download/linux")));
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // A second install asked for while one runs does nothing.
    void secondInstallWhileBusy()
    {
        const QByteArray archive = releaseArchive("1.1.0");
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), downloadsDocument(archive)), 200);
        QCOMPARE(m_demo.control(QStringLiteral("download/linux"), archive), 200);
        QCOMPARE(
            m_demo.control(QStringLiteral("fault"), QJsonObject{{"path", "/api/download/linux"}, {"delayMs", 500}}),
            200);
        Installation it(m_demo.baseURL());
        await(it.updater->check(true));
        QCoro::Task<> first = it.updater->install(Updater::AfterInstall::keepRunning);
        QCOMPARE(it.updater->phase().kind, Phase::Kind::downloading);
        await(it.updater->install(Updater::AfterInstall::keepRunning));
        await(std::move(first));
        QCOMPARE(m_demo.requestPaths().count(QStringLiteral("/api/download/linux")), 1);
        QCOMPARE(LinuxBundle(it.installed).version(), QStringLiteral("1.1.0"));
    }

private:
    DemoService m_demo;
};

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
