/*
 * Runs the release tool as a separate process and checks its exit codes, its output and the files
 * it leaves behind. Each test works in a temporary folder of its own and makes its keys with the
 * tool itself: an anchor key first, then a team key and certificate issued from it, then a
 * signature over a small hand-written bundle. What the tool wrote is read back with the
 * BundleSignature functions or, for archives, with the system's tar.
 */
#include "signature/Documents.h"
#include "signature/Keys.h"
#include "signature/SealedDocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// quorvane-release as a release engineer runs it.
class ReleaseToolTest final : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        int exitCode;
        // Standard output without surrounding whitespace, so a printed key or digest compares
        // equal without its line end.
        QByteArray out;
    };

    // The arguments go to the tool as a list with no shell between, so a path with a space, such
    // as "build output" in pack(), stays one argument.
    static Run release(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral(QUORVANE_RELEASE_TOOL), arguments);
        tool.waitForFinished();
        return {tool.exitCode(), tool.readAllStandardOutput().trimmed()};
    }

    // A file that cannot be opened and an empty file both give an empty array.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Creates the parent folders first, since opening a file does not. A failed QVERIFY here
    // leaves only this helper: the failure is recorded, but the calling test runs on. The file is
    // closed on return, so its content is on disk before the tool starts.
    static void write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private Q_SLOTS:
    void keys()
    {
        const QTemporaryDir dir;
        const QString anchor = dir.filePath(QStringLiteral("anchor.key"));
        const Run made = release({QStringLiteral("anchor"), anchor});
        QCOMPARE(made.exitCode, 0);
        // Whatever remains after masking out the owner's read and write rights must be empty: mode
        // 0600 leaves nothing, while 0640 would leave ReadGroup and fail. Qt reports the current
        // user's rights separately from the owner's, so both pairs are masked.
        QCOMPARE(QFileInfo(anchor).permissions()
                     & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::Permissions());
        const std::optional<QByteArray> key = BundleSignature::privateKeyFromFile(read(anchor));
        QVERIFY(key);
        // The tool prints the public half in hex; here it is derived again from the private key in
        // the file, which ties the two together.
        QCOMPARE(made.out, BundleSignature::publicKeyOf(*key).toHex());

        // A key is never overwritten.
        const QByteArray before = read(anchor);
        QCOMPARE(release({QStringLiteral("anchor"), anchor}).exitCode, 1);
        QCOMPARE(read(anchor), before);

        // A team name that cannot stand between quotes gets no key and no certificate.
        const QString teamKey = dir.filePath(QStringLiteral("team.key"));
        // The anchor is the good one made above, so the name is all there is to refuse.
        QCOMPARE(release({QStringLiteral("team"), anchor, QStringLiteral("A\"B"), teamKey,
                          dir.filePath(QStringLiteral("team.cert"))})
                     .exitCode,
                 1);
        QVERIFY(!QFile::exists(teamKey));
    }

    // Each row names one defect that signRefuses() builds in. A new row needs a branch of its own
    // there, or the bundle stays intact.
    void signRefuses_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("link leading out") << QStringLiteral("link");
        QTest::newRow("certificate of another key") << QStringLiteral("certificate");
        QTest::newRow("no identifier") << QStringLiteral("identifier");
        QTest::newRow("information file is a link") << QStringLiteral("linked-information");
    }

    void signRefuses()
    {
        QFETCH(QString, problem);
        const QTemporaryDir dir;
        const QString anchor = dir.filePath(QStringLiteral("anchor.key"));
        QCOMPARE(release({QStringLiteral("anchor"), anchor}).exitCode, 0);
        // Both teams come from the same anchor, so in the "certificate" row two.cert is a proper
        // certificate that merely belongs to another key than one.key.
        for (const QString &team : {QStringLiteral("one"), QStringLiteral("two")})
            QCOMPARE(release({QStringLiteral("team"), anchor, team, dir.filePath(team + QStringLiteral(".key")),
                              dir.filePath(team + QStringLiteral(".cert"))})
                         .exitCode,
                     0);
        const QString bundle = dir.filePath(QStringLiteral("Quorvane.app"));
        write(bundle + QStringLiteral("/bin/quorvane"), "x");
        // "{}" is valid JSON, so this row is about the missing member and not about a file that
        // fails to parse.
        write(bundle + QStringLiteral("/share/quorvane/bundle.json"),
              problem == QStringLiteral("identifier") ? "{}" : R"({"identifier": "app.quorvane.Quorvane"})");
        // The target is resolved from the link's own folder: from Quorvane.app/bin, "../.." is the
        // temporary folder, one level above the bundle.
        if (problem == QStringLiteral("link"))
            QVERIFY(QFile::link(QStringLiteral("../.."), bundle + QStringLiteral("/bin/up")));
        // The file behind the link holds a good identifier, so only its being a link can be the
        // ground for refusal. The plain file has to go first because QFile::link does not replace
        // an existing name.
        if (problem == QStringLiteral("linked-information")) {
            write(dir.filePath(QStringLiteral("elsewhere.json")), R"({"identifier": "app.quorvane.Quorvane"})");
            QVERIFY(QFile::remove(bundle + QStringLiteral("/share/quorvane/bundle.json")));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.json")),
                                bundle + QStringLiteral("/share/quorvane/bundle.json")));
        }
        const QString certificate =
            problem == QStringLiteral("certificate") ? QStringLiteral("two.cert") : QStringLiteral("one.cert");

        QCOMPARE(release({QStringLiteral("sign"), dir.filePath(QStringLiteral("one.key")), dir.filePath(certificate),
                          bundle})
                     .exitCode,
                 1);
        // A refusal must leave no half-made signature behind.
        QVERIFY(!QFile::exists(bundle + QStringLiteral("/_CodeSignature")));
    }

    // A signature made again replaces whatever stands at _CodeSignature without following it: a
    // link to the signer's home is removed, and the home keeps its keys. The new manifest seals
    // each entry's mode.
    void signOverALinkedSignature()
    {
        const QTemporaryDir dir;
        const QString anchor = dir.filePath(QStringLiteral("anchor.key"));
        QCOMPARE(release({QStringLiteral("anchor"), anchor}).exitCode, 0);
        QCOMPARE(release({QStringLiteral("team"), anchor, QStringLiteral("TEAM1"),
                          dir.filePath(QStringLiteral("team.key")), dir.filePath(QStringLiteral("team.cert"))})
                     .exitCode,
                 0);
        const QString home = dir.filePath(QStringLiteral("home"));
        write(home + QStringLiteral("/keys/precious.key"), "secret");
        const QString bundle = dir.filePath(QStringLiteral("Quorvane.app"));
        write(bundle + QStringLiteral("/bin/quorvane"), "#!/bin/sh\n");
        // These rights make 0710: 7 for the owner's read, write and execute, 1 for the group's
        // execute. The mode is unusual on purpose of the check below, which a fixed default such
        // as 0755 would fail.
        QVERIFY(QFile::setPermissions(bundle + QStringLiteral("/bin/quorvane"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup));
        write(bundle + QStringLiteral("/share/quorvane/bundle.json"), R"({"identifier": "app.quorvane.Quorvane"})");
        QVERIFY(QFile::link(home, bundle + QStringLiteral("/_CodeSignature")));

        QCOMPARE(release({QStringLiteral("sign"), dir.filePath(QStringLiteral("team.key")),
                          dir.filePath(QStringLiteral("team.cert")), bundle})
                     .exitCode,
                 0);
        QCOMPARE(read(home + QStringLiteral("/keys/precious.key")), QByteArray("secret"));
        // isSymLink looks at the entry itself, where an existence check would follow the link.
        QVERIFY(!QFileInfo(bundle + QStringLiteral("/_CodeSignature")).isSymLink());

        const std::optional<QByteArray> body =
            BundleSignature::sealedBody(read(bundle + QStringLiteral("/_CodeSignature/manifest")));
        QVERIFY(body);
        const std::optional<BundleSignature::Manifest> manifest = BundleSignature::parseManifest(*body);
        QVERIFY(manifest);
        // Manifest paths are relative to the bundle's root, without a leading slash.
        const auto program =
            std::find_if(manifest->entries.cbegin(), manifest->entries.cend(),
                         [](const BundleSignature::Entry &entry) { return entry.path == "bin/quorvane"; });
        QVERIFY(program != manifest->entries.cend());
        QCOMPARE(program->mode, 0710);
    }

    // Whatever the bundle's folder is called, the archive holds Quorvane.app/ and nothing beside
    // it, owned by nobody in particular; the printed digest is the archive's.
    void pack()
    {
        const QTemporaryDir dir;
        // The name differs from Quorvane.app and holds a space. The tree has neither a signature
        // nor a bundle.json, and pack takes it all the same.
        const QString bundle = dir.filePath(QStringLiteral("build output"));
        write(bundle + QStringLiteral("/bin/quorvane"), "x");
        write(bundle + QStringLiteral("/share/quorvane/.hidden"), "y");
        QVERIFY(QFile::link(QStringLiteral("../bin/quorvane"),
                            bundle + QStringLiteral("/share/quorvane") + QStringLiteral("/quorvane")));
        const QString archive = dir.filePath(QStringLiteral("update.tar.gz"));

        const Run packed = release({QStringLiteral("pack"), bundle, archive});
        QCOMPARE(packed.exitCode, 0);
        QCOMPARE(packed.out, QCryptographicHash::hash(read(archive), QCryptographicHash::Sha256).toHex());

        QProcess tar;
        tar.start(QStringLiteral("/usr/bin/tar"),
                  {QStringLiteral("--list"), QStringLiteral("--verbose"), QStringLiteral("--numeric-owner"),
                   QStringLiteral("--file"), archive});
        QVERIFY(tar.waitForFinished());
        const QStringList lines =
            QString::fromUtf8(tar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList names;
        // A verbose line reads mode, owner/group, size, date, time, name, so field 1 is the owner
        // and field 5 the name. Skipping empty sections absorbs the padding between columns. For a
        // link, field 5 stops before " -> target".
        for (const QString &line : lines) {
            QCOMPARE(line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty), QStringLiteral("0/0"));
            names.append(line.section(QLatin1Char(' '), 5, 5, QString::SectionSkipEmpty));
        }
        // The comparison covers order too: a folder comes before its content, and siblings are
        // sorted, with ".hidden" ahead of "quorvane".
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Quorvane.app/"), QStringLiteral("Quorvane.app/bin/"),
                              QStringLiteral("Quorvane.app/bin/quorvane"), QStringLiteral("Quorvane.app/share/"),
                              QStringLiteral("Quorvane.app/share/quorvane/"),
                              QStringLiteral("Quorvane.app/share/quorvane/.hidden"),
                              QStringLiteral("Quorvane.app/share/quorvane/quorvane")}));
        // The link's target is the bundle's own text, untouched by the renaming.
        QVERIFY(lines.last().endsWith(QStringLiteral("-> ../bin/quorvane")));
    }
};

QTEST_GUILESS_MAIN(ReleaseToolTest)
#include "tst_release_tool.moc"
