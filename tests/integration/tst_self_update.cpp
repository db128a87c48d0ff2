/*
 * Installs a signed bundle at version 1.0.0, lets its own program update it to 2.0.0 and checks
 * the tree that results. initTestCase() prepares everything once: the team's key, the packed new
 * release, the installed old one and the service offering the archive. The test slots share that
 * installation and run in the order they are declared, so the second depends on the first having
 * installed 2.0.0.
 */
#include "DemoService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and keeps its two streams apart, since the tests compare standard
// output exactly and show standard error when a step fails. A crash is reported as -1, so it
// cannot pass for an exit code of the program's own.
Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

Outcome release(const QStringList &arguments)
{
    return run(QStringLiteral(QUORVANE_RELEASE_TOOL), arguments);
}

// True only if the whole content was accepted; a write error gives -1, which never equals a size.
// The parent folder must already exist.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every entry of a tree with the digest of each file: what "unchanged" means for a bundle.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System bring in dot names and broken links, so a stray entry of that kind counts
    // as a change too.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Stands for whatever is not a readable file, and cannot be mistaken for a digest, which
        // is 64 hex digits long.
        QByteArray digest = "dir";
        if (it.fileInfo().isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        // Relative paths make the result independent of where the tree stands, and the map sorts
        // them, so the iterator's order does not matter.
        entries.insert(QDir(root).relativeFilePath(path), digest);
    }
    return entries;
}

// Listening on port 0 lets the system choose a free port. The server closes on return, which frees
// the port for the demo service; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

} // namespace

// A bundle of one signed release, installed in a folder of its own, updates itself from the
// demo service to a newer signed release: real processes, real keys, the real swap.
class SelfUpdateTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order matters: layOut() signs with the team's key, both bundles carry the port in their
    // configuration, and the service is started with the finished archive.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString keys = m_folder.filePath(QStringLiteral("keys"));
        QVERIFY(QDir().mkpath(keys));
        // The team is certified with the anchor of the local release build, the same build that
        // layOut() copies the program from.
        const Outcome team =
            release({QStringLiteral("team"), QStringLiteral(QUORVANE_LOCAL_RELEASE "/anchor.key"),
                     QStringLiteral("TEAM1"), keys + QStringLiteral("/team.key"), keys + QStringLiteral("/team.cert")});
        QVERIFY2(team.exitCode == 0, qPrintable(team.err));

        // The service's address goes into the new release's configuration, so the service
        // listens where the archive already says.
        const quint16 port = freePort();
        QVERIFY(port != 0);
        const QByteArray config = configFor(QStringLiteral("http://127.0.0.1:%1").arg(port));

        const QString next = m_folder.filePath(QStringLiteral("next/Quorvane.app"));
        QVERIFY(layOut(next, QStringLiteral("2.0.0"), config));
        const QString archive = m_folder.filePath(QStringLiteral("update.tar.gz"));
        const Outcome pack = release({QStringLiteral("pack"), next, archive});
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.err));

        QVERIFY(layOut(m_bundle, QStringLiteral("1.0.0"), config));
        m_demo = std::make_unique<DemoService>(
            QStringList{QStringLiteral("--scenario"), QStringLiteral("calm"), QStringLiteral("--port"),
                        QString::number(port), QStringLiteral("--release-archive"), archive,
                        QStringLiteral("--release-version"), QStringLiteral("2.0.0")});
        // Both bundles were signed with this address inside, so a service listening anywhere else
        // would not be found.
        QCOMPARE(m_demo->baseURL(), QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

    void updatesAndRunsTheNewVersion()
    {
        QCOMPARE(quorvane({QStringLiteral("--version")}).out, QStringLiteral("quorvane 1.0.0\n"));

        const Outcome install = quorvane({QStringLiteral("update"), QStringLiteral("--install")});
        QVERIFY2(install.exitCode == 0, qPrintable(install.err));
        QVERIFY(install.out.contains(QLatin1String("2.0.0")));
        QVERIFY(m_demo->requestPaths().contains(QStringLiteral("/api/download/linux")));

        // The same path is started afresh, so the new version shows that the program on disk was
        // replaced.
        QCOMPARE(quorvane({QStringLiteral("--version")}).out, QStringLiteral("quorvane 2.0.0\n"));
        // The panel's module came with the sealed bundle.
        QVERIFY(QFile::exists(m_bundle + QStringLiteral("/lib/quorvane/libquorvane-panel.so")));
        // The swap leaves no staged copy and no old tree beside the bundle.
        QCOMPARE(QDir(m_folder.filePath(QStringLiteral("installed")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Quorvane.app")});
    }

    void secondInstallOfTheSameReleaseIsANoOp()
    {
        // The snapshot covers names and contents, not times or modes.
        const auto before = snapshot(m_bundle);
        const Outcome again = quorvane({QStringLiteral("update"), QStringLiteral("--install")});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY(again.out.contains(QLatin1String("current")));
        QCOMPARE(snapshot(m_bundle), before);
        QCOMPARE(quorvane({QStringLiteral("--version")}).out, QStringLiteral("quorvane 2.0.0\n"));
    }

private:
    // The demo service plays both the API and the sign-in authority, so both addresses are the
    // same.
    static QByteArray configFor(const QString &base)
    {
        return QJsonDocument(
                   QJsonObject{{QStringLiteral("clientId"), QStringLiteral("quorvane-tests")},
                               {QStringLiteral("apiScope"), QStringLiteral("api://quorvane-demo/status.read")},
                               {QStringLiteral("baseURL"), base},
                               {QStringLiteral("authority"), base}})
            .toJson();
    }

    // A bundle of the local-release build at a version of our choosing, signed by the team.
    bool layOut(const QString &bundle, const QString &version, const QByteArray &config)
    {
        const QString built = QStringLiteral(QUORVANE_LOCAL_RELEASE "/bundle");
        QFile info(built + QStringLiteral("/share/quorvane/bundle.json"));
        if (!info.open(QIODevice::ReadOnly))
            return false;
        // Only the version is replaced; the build's other members stay, among them the identifier,
        // without which the tool refuses to sign.
        QJsonObject identity = QJsonDocument::fromJson(info.readAll()).object();
        identity.insert(QStringLiteral("version"), version);
        const QString module = QStringLiteral("/lib/quorvane/libquorvane-panel.so");
        // The folders come first because QFile::copy does not create them. It does not overwrite
        // either, so the bundle must be laid out in a fresh place. It keeps permissions, which
        // leaves the copied program executable.
        if (!QDir().mkpath(bundle + QStringLiteral("/bin"))
            || !QDir().mkpath(bundle + QStringLiteral("/share/quorvane"))
            || !QDir().mkpath(bundle + QStringLiteral("/lib/quorvane"))
            || !QFile::copy(built + QStringLiteral("/bin/quorvane"), bundle + QStringLiteral("/bin/quorvane"))
            || !QFile::copy(built + module, bundle + module)
            || !writeFile(bundle + QStringLiteral("/share/quorvane/bundle.json"), QJsonDocument(identity).toJson())
            || !writeFile(bundle + QStringLiteral("/share/quorvane/config.json"), config))
            return false;
        const QString keys = m_folder.filePath(QStringLiteral("keys"));
        // Signing comes last, because the manifest seals the entries as they stand at that moment.
        return release({QStringLiteral("sign"), keys + QStringLiteral("/team.key"), keys + QStringLiteral("/team.cert"),
                        bundle})
                   .exitCode
            == 0;
    }

    Outcome quorvane(const QStringList &arguments)
    {
        return run(m_bundle + QStringLiteral("/bin/quorvane"), arguments);
    }

    // Must stay ahead of m_bundle, whose initializer uses it. Members are destroyed in reverse
    // order, so the service goes before the folder holding its archive.
    QTemporaryDir m_folder;
    QString m_bundle = m_folder.filePath(QStringLiteral("installed/Quorvane.app"));
    // Created in initTestCase(), once the port and the archive are known.
    std::unique_ptr<DemoService> m_demo;
};

QTEST_GUILESS_MAIN(SelfUpdateTest)
#include "tst_self_update.moc"
