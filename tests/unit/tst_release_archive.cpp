#include "TarBuilder.h"
#include "update/ReleaseArchive.h"
#include "update/UpdateError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString damaged = QStringLiteral("The update's archive is damaged, so it wasn't installed.");
const QString tooLarge = QStringLiteral("The update is too large, so it wasn't installed.");
const QString unsafe = QStringLiteral("The update's archive holds an unsafe entry, so it wasn't installed.");

TarBuilder app()
{
    return TarBuilder().directory("Quorvane.app/").directory("Quorvane.app/bin/");
}

// Every path under `root`, relative to it.
QStringList tree(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

} // namespace

// The release archive is unpacked before anything can vouch for it: whatever it holds, nothing is
// written outside the directory it is unpacked into.
class ReleaseArchiveTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileArchives_data()
    {
        QTest::addColumn<QByteArray>("gzip");
        QTest::addColumn<int>("entryLimit");
        QTest::addColumn<qint64>("byteLimit");
        QTest::addColumn<QString>("failure");

        // Rows keep to the real bounds, except where they test a bound: those use smaller ones.
        const int entries = ReleaseArchive::Limits().entries;
        const qint64 bytes = ReleaseArchive::Limits().unpackedBytes;
        const QByteArray program("#!/bin/sh\n");
        QTest::newRow("a bundle") << app().file("Quorvane.app/bin/quorvane", program, 0755).gzip() << entries << bytes << QString();
        QTest::newRow("absolute name") << app().file("/tmp/quorvane-escaped", program).gzip() << entries << bytes << unsafe;
        QTest::newRow("dot-dot in the name")
            << app().file("Quorvane.app/../../quorvane-escaped", program).gzip() << entries << bytes << unsafe;
        QTest::newRow("dot-dot through a pax path")
            << app().pax("path", "../quorvane-escaped").file("Quorvane.app/harmless", program).gzip() << entries
            << bytes << unsafe;
        QTest::newRow("dot-dot through a GNU long name")
            << app().entry('L', "././@LongLink", "../quorvane-escaped").file("Quorvane.app/harmless", program).gzip()
            << entries << bytes << unsafe;
        QTest::newRow("hard link")
            << app().entry('1', "Quorvane.app/passwd", {}, 0644, "/etc/passwd").gzip() << entries << bytes << unsafe;
        QTest::newRow("character device") << app().entry('3', "Quorvane.app/null").gzip() << entries << bytes << unsafe;
        QTest::newRow("block device") << app().entry('4', "Quorvane.app/disk").gzip() << entries << bytes << unsafe;
        QTest::newRow("pipe") << app().entry('6', "Quorvane.app/fifo").gzip() << entries << bytes << unsafe;
        QTest::newRow("global pax header") << app().entry('g', "global", "20 path=../escaped\n").gzip() << entries
                                           << bytes << unsafe;
        QTest::newRow("absolute link") << app().symlink("Quorvane.app/etc", "/etc").gzip() << entries << bytes << unsafe;
        QTest::newRow("link leading out") << app().symlink("Quorvane.app/bin/up", "../../..").gzip() << entries << bytes << unsafe;
        QTest::newRow("link climbing after descending")
            << app().symlink("Quorvane.app/self", ".").symlink("Quorvane.app/out", "self/../..").gzip() << entries
            << bytes << unsafe;
        QTest::newRow("a file written through a link")
            << app().symlink("Quorvane.app/here", "bin").file("Quorvane.app/here/quorvane", program).gzip() << entries
            << bytes << unsafe;
        QTest::newRow("a link replacing a directory")
            << app().symlink("Quorvane.app/bin", "..").gzip() << entries << bytes << unsafe;
        QTest::newRow("a link leading inside")
            << app().file("Quorvane.app/bin/quorvane", program, 0755).symlink("Quorvane.app/run", "bin/quorvane").gzip()
            << entries << bytes << QString();
        QTest::newRow("gzip bomb") << TarBuilder::gzippedZeros(qint64(64) << 20) << entries << (qint64(16) << 20)
                                   << tooLarge;
        QTest::newRow("too many entries") << app().file("Quorvane.app/a", {}).file("Quorvane.app/b", {}).gzip() << 3 << bytes
                                          << tooLarge;
        QTest::newRow("not gzip") << QByteArray("PK\x03\x04, a zip file") << entries << bytes << damaged;
        QTest::newRow("cut short") << app().gzip().left(20) << entries << bytes << damaged;
        QTest::newRow("bad header checksum")
            << TarBuilder::gzipped(app().tar().replace(148, 6, "000000")) << entries << bytes << damaged;
        QTest::newRow("data beyond the end")
            << TarBuilder::gzipped(app().file("Quorvane.app/big", QByteArray(2048, 'x')).tar().left(1024 + 512 + 512))
            << entries << bytes << damaged;
        QTest::newRow("no entries") << TarBuilder().gzip() << entries << bytes << damaged;
    }

    void hostileArchives()
    {
        QFETCH(QByteArray, gzip);
        QFETCH(int, entryLimit);
        QFETCH(qint64, byteLimit);
        QFETCH(QString, failure);

        QTemporaryDir root;
        const QString mountPoint = root.filePath(QStringLiteral("mnt"));
        QVERIFY(QDir().mkdir(mountPoint));
        ReleaseArchive::Limits limits;
        limits.entries = entryLimit;
        limits.unpackedBytes = byteLimit;
        QString caught;
        try {
            ReleaseArchive::extract(gzip, mountPoint, limits);
        } catch (const UpdateError &error) {
            caught = error.message();
        }
        QCOMPARE(caught, failure);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/quorvane-escaped")));
        QCOMPARE(tree(root.path()).filter(QRegularExpression(QStringLiteral("^(?!mnt(/|$))"))), QStringList());
        if (failure.isEmpty())
            QVERIFY(QFileInfo(mountPoint + QStringLiteral("/Quorvane.app/bin")).isDir());
        else
            QCOMPARE(tree(mountPoint), QStringList());
    }

    // No owner, set-id or sticky bit comes from the archive, and what is extracted can be removed.
    void modes()
    {
        QTemporaryDir root;
        const QByteArray gzip = TarBuilder()
                                    .directory("Quorvane.app/", 0555)
                                    .directory("Quorvane.app/bin/", 01555)
                                    .file("Quorvane.app/bin/quorvane", "#!/bin/sh\n", 06755)
                                    .file("Quorvane.app/readme", "read me", 0444)
                                    .gzip();
        ReleaseArchive::extract(gzip, root.path());

        const QFileInfo program(root.filePath(QStringLiteral("Quorvane.app/bin/quorvane")));
        QVERIFY(program.isExecutable());
        QCOMPARE(program.ownerId(), ::getuid());
        QVERIFY(!(QFile::permissions(program.filePath()) & ~QFile::Permissions(0x7777)));
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(program.filePath()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07000, 0u);
        QCOMPARE(::stat(QFile::encodeName(root.filePath(QStringLiteral("Quorvane.app/bin"))).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07000, 0u);
        QVERIFY(QFileInfo(root.filePath(QStringLiteral("Quorvane.app/readme"))).isWritable());
        QVERIFY(QDir(root.filePath(QStringLiteral("Quorvane.app"))).removeRecursively());
    }
};

QTEST_GUILESS_MAIN(ReleaseArchiveTest)
#include "tst_release_archive.moc"
