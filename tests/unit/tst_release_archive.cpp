/*
 * Builds small tar archives in memory, many of them malformed on purpose, and checks what
 * ReleaseArchive makes of them. The data functions supply rows of gzip bytes with the expected
 * error text, where an empty text means the archive must be accepted. One table drives extract()
 * into a nested directory and looks for anything written beside it; the other runs check() and
 * then extract(), and compares both results with one expected tree. For that, extracted() and
 * accepted() describe the disk and the checked entries as the same sorted lines. The last tests
 * cover an archive made by the system's tar, the umask and the mode bits.
 */
#include "Gunzip.h"
#include "TarBuilder.h"
#include "update/ReleaseArchive.h"
#include "update/UpdateError.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The tests compare these texts with the caught error's message in full, so a change of wording in
// the updater has to be made here too.
const QString damaged = QStringLiteral("The update's archive is damaged, so it wasn't installed.");
const QString tooLarge = QStringLiteral("The update is too large, so it wasn't installed.");
const QString unsafe = QStringLiteral("The update's archive holds an unsafe entry, so it wasn't installed.");

// The common start of most rows. It already counts as two entries, which the entry limit row
// relies on, and it makes Quorvane.app/bin an existing directory that later entries can collide
// with.
TarBuilder app()
{
    return TarBuilder().directory("Quorvane.app/").directory("Quorvane.app/bin/");
}

// Every path under `root`, relative to it.
QStringList tree(const QString &root)
{
    QStringList paths;
    // Hidden and System make the iterator report dot files, dangling links and pipes as well, so a
    // stray one can't go unnoticed. Without FollowSymlinks it doesn't descend into linked
    // directories.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so the list is sorted to make comparisons stable.
    paths.sort();
    return paths;
}

// Each entry of an extracted tree as one line: "dir P", "file P <content>" with " exec" when its
// owner may run it, "link P -> T". Read with lstat, so nothing is followed.
QStringList extracted(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        // QFileInfo would answer for a link's target in several of its queries; lstat describes
        // the link itself, so a link is told apart from the file or directory it points to.
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
            // An entry that can't be read still yields a line, which makes the comparison fail
            // instead of hiding the entry.
            lines.append(QStringLiteral("unreadable ") + name);
        } else if (S_ISDIR(status.st_mode)) {
            lines.append(QStringLiteral("dir ") + name);
        } else if (S_ISLNK(status.st_mode)) {
            char target[4096];
            // readlink() adds no terminating NUL and returns -1 on failure, so the string is built
            // from the returned length, with a failure clipped to an empty target.
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            lines.append(
                QStringLiteral("link %1 -> %2").arg(name, QString::fromUtf8(target, std::max<ssize_t>(length, 0))));
        } else if (S_ISREG(status.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            lines.append(QStringLiteral("file %1 %2%3")
                             .arg(name, QString::fromLatin1(file.readAll()),
                                  (status.st_mode & S_IXUSR) ? QStringLiteral(" exec") : QString()));
        } else {
            // Pipes, devices and sockets end up here. No expected tree holds such a line, so one
            // that slips through fails the test.
            lines.append(QStringLiteral("special ") + name);
        }
    }
    lines.sort();
    return lines;
}

// The same lines for what the check accepted, with the directories tar makes on the way.
QStringList accepted(const QList<ReleaseArchive::Entry> &entries, const QByteArray &gzip)
{
    // An entry's offset counts from the start of the uncompressed tar, so the content has to be
    // cut from the unpacked bytes.
    const QByteArray tar = gunzip(gzip);
    // A set, because a directory can come up several times: once from its own entry and again from
    // each path below it.
    QSet<QString> lines;
    for (const ReleaseArchive::Entry &entry : entries) {
        const QString path = QString::fromUtf8(entry.path);
        // Each slash ends one parent directory: "Quorvane.app/share/quorvane/a" adds Quorvane.app,
        // Quorvane.app/share and Quorvane.app/share/quorvane.
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            lines.insert(QStringLiteral("dir ") + path.left(slash));
        switch (entry.kind) {
        case ReleaseArchive::Entry::Kind::directory:
            // The expected lines have no slash at the end, so they match only if check() returns
            // directory paths without one.
            lines.insert(QStringLiteral("dir ") + path);
            break;
        case ReleaseArchive::Entry::Kind::symlink:
            lines.insert(QStringLiteral("link %1 -> %2").arg(path, QString::fromUtf8(entry.target)));
            break;
        case ReleaseArchive::Entry::Kind::file:
            // Must stay the same format as in extracted(). 0100 is the owner's execute bit, the
            // same one S_IXUSR tests there.
            lines.insert(QStringLiteral("file %1 %2%3")
                             .arg(path, QString::fromLatin1(tar.mid(entry.offset, entry.size)),
                                  (entry.mode & 0100) ? QStringLiteral(" exec") : QString()));
            break;
        }
    }
    QStringList sorted(lines.begin(), lines.end());
    sorted.sort();
    return sorted;
}

// A header made by hand from its bytes' positions.
void put(char *header, int offset, const QByteArray &bytes)
{
    // Copies exactly the bytes given, NULs included, and adds no terminator. Nothing checks the
    // range: offset plus size must stay within the 512-byte header.
    std::memcpy(header + offset, bytes.constData(), size_t(bytes.size()));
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
        // The columns must match the names and types that hostileArchives() fetches. An empty
        // failure marks a row that has to unpack.
        QTest::addColumn<QByteArray>("gzip");
        QTest::addColumn<int>("entryLimit");
        QTest::addColumn<qint64>("byteLimit");
        QTest::addColumn<QString>("failure");

        // Rows keep to the real bounds, except where they test a bound: those use smaller ones.
        const int entries = ReleaseArchive::Limits().entries;
        const qint64 bytes = ReleaseArchive::Limits().unpackedBytes;
        const QByteArray program("#!/bin/sh\n");
        QTest::newRow("a bundle") << app().file("Quorvane.app/bin/quorvane", program, 0755).gzip() << entries << bytes
                                  << QString();
        QTest::newRow("absolute name") << app().file("/tmp/quorvane-escaped", program).gzip() << entries << bytes
                                       << unsafe;
        // Counted from the mnt directory, Quorvane.app/.. is mnt itself and the second dot-dot is
        // its parent, so the file would land right beside mnt.
        QTest::newRow("dot-dot in the name")
            << app().file("Quorvane.app/../../quorvane-escaped", program).gzip() << entries << bytes << unsafe;
        // A pax path replaces the name in the header that follows. The header itself looks
        // harmless, so the check has to judge the final name.
        QTest::newRow("dot-dot through a pax path")
            << app().pax("path", "../quorvane-escaped").file("Quorvane.app/harmless", program).gzip() << entries
            << bytes << unsafe;
        // Type L carries the next entry's name as its data, a second way to replace a harmless
        // header name.
        QTest::newRow("dot-dot through a GNU long name")
            << app().entry('L', "././@LongLink", "../quorvane-escaped").file("Quorvane.app/harmless", program).gzip()
            << entries << bytes << unsafe;
        // A hard link would make the bundle's file the same file as its target, so later writes to
        // one would change the other.
        QTest::newRow("hard link") << app().entry('1', "Quorvane.app/passwd", {}, 0644, "/etc/passwd").gzip() << entries
                                   << bytes << unsafe;
        QTest::newRow("character device") << app().entry('3', "Quorvane.app/null").gzip() << entries << bytes << unsafe;
        QTest::newRow("block device") << app().entry('4', "Quorvane.app/disk").gzip() << entries << bytes << unsafe;
        QTest::newRow("pipe") << app().entry('6', "Quorvane.app/fifo").gzip() << entries << bytes << unsafe;
        QTest::newRow("global pax header")
            << app().entry('g', "global", "20 path=../escaped\n").gzip() << entries << bytes << unsafe;
        QTest::newRow("absolute link") << app().symlink("Quorvane.app/etc", "/etc").gzip() << entries << bytes
                                       << unsafe;
        // The target is resolved from the link's own directory, Quorvane.app/bin: the first
        // dot-dot gives Quorvane.app, the second the extraction directory, the third its parent.
        QTest::newRow("link leading out")
            << app().symlink("Quorvane.app/bin/up", "../../..").gzip() << entries << bytes << unsafe;
        // Read as text, self/../.. goes down one and up two from Quorvane.app and stops at the
        // extraction directory. But self points to its own directory, so following it gains no
        // depth, and the two dot-dots end one level further out.
        QTest::newRow("link climbing after descending")
            << app().symlink("Quorvane.app/self", ".").symlink("Quorvane.app/out", "self/../..").gzip() << entries
            << bytes << unsafe;
        // The link itself stays inside the bundle, yet writing through it is refused: no entry may
        // have a link as a parent directory.
        QTest::newRow("a file written through a link")
            << app().symlink("Quorvane.app/here", "bin").file("Quorvane.app/here/quorvane", program).gzip() << entries
            << bytes << unsafe;
        // app() has already listed Quorvane.app/bin as a directory, so this gives the same path a
        // second, conflicting meaning.
        QTest::newRow("a link replacing a directory")
            << app().symlink("Quorvane.app/bin", "..").gzip() << entries << bytes << unsafe;
        // The counterpart to the refusals above: a relative link that stays in the bundle has to
        // be accepted.
        QTest::newRow("a link leading inside")
            << app().file("Quorvane.app/bin/quorvane", program, 0755).symlink("Quorvane.app/run", "bin/quorvane").gzip()
            << entries << bytes << QString();
        // 64 MiB of zeros shrink to a tiny gzip stream, so the bound of 16 MiB has to apply to the
        // unpacked bytes. An archive of zeros has no entries and would count as damaged; expecting
        // the size message means the bound strikes first.
        QTest::newRow("gzip bomb") << TarBuilder::gzippedZeros(qint64(64) << 20) << entries << (qint64(16) << 20)
                                   << tooLarge;
        // The two directories from app() and these two files make four entries against a limit of
        // three.
        QTest::newRow("too many entries")
            << app().file("Quorvane.app/a", {}).file("Quorvane.app/b", {}).gzip() << 3 << bytes << tooLarge;
        QTest::newRow("not gzip") << QByteArray("PK\x03\x04, a zip file") << entries << bytes << damaged;
        // A gzip header alone takes ten bytes, so twenty end before the compressed data and its
        // trailer are complete.
        QTest::newRow("cut short") << app().gzip().left(20) << entries << bytes << damaged;
        // Offset 148 is the checksum field of the first header. The sum counts that field as eight
        // spaces, at least 256, so zero can't be right. Compressing afterwards keeps the gzip
        // layer valid, so only the tar check can object.
        QTest::newRow("bad header checksum")
            << TarBuilder::gzipped(app().tar().replace(148, 6, "000000")) << entries << bytes << damaged;
        // The 1024 bytes are the two directory headers, then come the file's header and 512 bytes
        // of content, while the header promises 2048.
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
        // The archive goes one level below the temporary root, so an entry that climbs out by one
        // step lands where tree() can see it.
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
        // An absolute name would bypass the temporary root altogether, so this path needs a check
        // of its own.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/quorvane-escaped")));
        // The pattern keeps paths that are neither mnt nor below it: "mnt/Quorvane.app" is
        // dropped, while "quorvane-escaped" or "mnt2" would stay and fail the test.
        QCOMPARE(tree(root.path()).filter(QRegularExpression(QStringLiteral("^(?!mnt(/|$))"))), QStringList());
        // A refusal must leave nothing behind, not even the valid directories that come before the
        // bad entry in the archive.
        if (failure.isEmpty())
            QVERIFY(QFileInfo(mountPoint + QStringLiteral("/Quorvane.app/bin")).isDir());
        else
            QCOMPARE(tree(mountPoint), QStringList());
    }

    // GNU tar reads the stream written from what the check accepted, so it extracts exactly that
    // tree; where a header could be read two ways the check refuses it.
    void tarAgrees_data()
    {
        QTest::addColumn<QByteArray>("gzip");
        QTest::addColumn<QString>("failure");
        // Lines in the format of extracted(). They must be listed in sorted order, because the
        // lists are compared element by element.
        QTest::addColumn<QStringList>("tree");

        const QByteArray program("#!/bin/sh\n");
        // 133 bytes for the name and 110 for the target, both beyond the 100 bytes that a tar
        // header has for each, so they need an extension to be stored.
        const QByteArray longName = "Quorvane.app/" + QByteArray(120, 'n');
        const QByteArray longTarget = QByteArray(110, 't');
        QTest::newRow("a bundle") << app()
                                         .file("Quorvane.app/bin/quorvane", program, 0755)
                                         .file("Quorvane.app/readme", "hello")
                                         .symlink("Quorvane.app/run", "bin/quorvane")
                                         .gzip()
                                  << QString()
                                  << QStringList{"dir Quorvane.app", "dir Quorvane.app/bin",
                                                 "file Quorvane.app/bin/quorvane #!/bin/sh\n exec",
                                                 "file Quorvane.app/readme hello",
                                                 "link Quorvane.app/run -> bin/quorvane"};
        QTest::newRow("directories implied by their entries")
            << TarBuilder().file("Quorvane.app/share/quorvane/a", "a").gzip() << QString()
            << QStringList{"dir Quorvane.app", "dir Quorvane.app/share", "dir Quorvane.app/share/quorvane",
                           "file Quorvane.app/share/quorvane/a a"};
        // Type L renames the next entry and type K replaces its link target, so "short" and "x"
        // must not appear in the result. One text ends in a NUL and the other doesn't; both forms
        // have to work.
        QTest::newRow("GNU long name and link")
            << app()
                   .entry('L', "././@LongLink", longName + '\0')
                   .file("Quorvane.app/short", "long")
                   .entry('K', "././@LongLink", longTarget)
                   .symlink("Quorvane.app/l", "x")
                   .gzip()
            << QString()
            << QStringList{"dir Quorvane.app", "dir Quorvane.app/bin",
                           "file " + QString::fromLatin1(longName) + " long",
                           "link Quorvane.app/l -> " + QString::fromLatin1(longTarget)};
        QTest::newRow("pax path") << app().pax("path", longName).file("Quorvane.app/x", "by pax").gzip() << QString()
                                  << QStringList{"dir Quorvane.app", "dir Quorvane.app/bin",
                                                 "file " + QString::fromLatin1(longName) + " by pax"};
        // The header's own size field is set to eleven octal sevens, almost 8 GiB, while the pax
        // size gives the 5 bytes of "sized". The entry is readable only if the pax value wins.
        QTest::newRow("pax size") << app()
                                         .pax("size", "5")
                                         .edited([](char *h) { put(h, 124, "77777777777"); }, '0', "Quorvane.app/x",
                                                 "sized")
                                         .gzip()
                                  << QString()
                                  << QStringList{"dir Quorvane.app", "dir Quorvane.app/bin",
                                                 "file Quorvane.app/x sized"};
        // Offset 345 is the ustar prefix, joined to the name by a slash: "Quorvane.app/bin" and
        // "quorvane" give the full path.
        QTest::newRow("ustar prefix")
            << app().edited([](char *h) { put(h, 345, "Quorvane.app/bin"); }, '0', "quorvane", program, 0755).gzip()
            << QString()
            << QStringList{"dir Quorvane.app", "dir Quorvane.app/bin",
                           "file Quorvane.app/bin/quorvane #!/bin/sh\n exec"};
        QTest::newRow("data after the end is not extracted")
            << TarBuilder::gzipped(app().tar() + TarBuilder().file("Quorvane.app/late", "late").tar()) << QString()
            << QStringList{"dir Quorvane.app", "dir Quorvane.app/bin"};

        // The headers that two readers took for different things.
        const QString damagedText = damaged;
        // One complete header block for a pipe, used below as file content. A reader that
        // misjudges where the content starts or ends would take it for the next entry.
        const QByteArray fifo = TarBuilder().entry('6', "Quorvane.app/fifo").tar().left(512);
        // Clearing the magic and version at 257 leaves an old-style header, where a slash at the
        // end of the name can mean a directory. Read as a file, the pipe header is its content;
        // read as a directory without content, it is the next entry.
        QTest::newRow("old-style entry named with a slash")
            << TarBuilder()
                   .directory("Quorvane.app/")
                   .edited([](char *h) { std::memset(h + 257, 0, 8); }, '0', "Quorvane.app/x/", fifo)
                   .gzip()
            << damagedText << QStringList();
        // A reader that stops at the NUL sees size 0, takes the block for b as a header and the
        // pipe as b's content. One that skips the NUL sees octal 1000, or 512, swallows b's header
        // as content and meets the pipe as an entry.
        QTest::newRow("size field starting with NUL")
            << app()
                   .edited(
                       [](char *h) {
                           // The literal is split so that the digits after the NUL aren't read as
                           // part of its octal escape. The explicit length of 12 keeps the NUL and
                           // fills the whole size field.
                           put(h, 124,
                               QByteArray("\0"
                                          "0000001000 ",
                                          12));
                       },
                       '0', "Quorvane.app/a")
                   .raw(TarBuilder().file("Quorvane.app/b", fifo).tar().left(512))
                   .raw(fifo)
                   .gzip()
            << damagedText << QStringList();
        QTest::newRow("ustar version 01 with a prefix") << app()
                                                               .edited(
                                                                   [](char *h) {
                                                                       // The ustar version is normally 00. A reader that
                                                                       // ignores the difference uses the prefix and gets
                                                                       // Quorvane.app/elsewhere/file; one that doesn't know
                                                                       // this version may see just "file".
                                                                       put(h, 263, "01");
                                                                       put(h, 345, "Quorvane.app/elsewhere");
                                                                   },
                                                                   '0', "file", "x")
                                                               .gzip()
                                                        << damagedText << QStringList();
        // Depending on whether the leading space is tolerated, the pipe header is 512 bytes of
        // content or an entry of its own.
        QTest::newRow("pax size with a space")
            << app().pax("size", " 512").file("Quorvane.app/a", {}).raw(fifo).gzip() << damagedText << QStringList();
        // The value agrees with the empty file, so it is the form that is refused: a size is
        // digits and nothing else.
        QTest::newRow("pax size with a sign")
            << app().pax("size", "+0").file("Quorvane.app/a", {}).gzip() << damagedText << QStringList();
        QTest::newRow("GNU header with fields past the name") << app()
                                                                     .edited(
                                                                         [](char *h) {
                                                                             // These eight bytes are the GNU magic, which spans
                                                                             // magic and version. GNU headers keep an access time
                                                                             // at 345, where ustar has the prefix, so the wrong
                                                                             // reading would put "17/" before the name.
                                                                             put(h, 257, QByteArray("ustar  \0", 8));
                                                                             put(h, 345, "17");
                                                                         },
                                                                         '0', "Quorvane.app/a", "x")
                                                                     .gzip()
                                                              << damagedText << QStringList();
        QTest::newRow("file named with a trailing slash")
            << app().file("Quorvane.app/x/", {}).gzip() << damagedText << QStringList();
        // A first byte of 0x80 marks a binary number, here 1, which matches the content. The value
        // is right, but the encoding is refused.
        QTest::newRow("base-256 size")
            << app()
                   .edited([](char *h) { put(h, 124, QByteArray("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12)); }, '0',
                           "Quorvane.app/a", "x")
                   .gzip()
            << damagedText << QStringList();
        // The name field is 100 bytes long and the name ends at its first NUL, so text at offset
        // 60 is invisible to most readers; the field must hold nothing more.
        QTest::newRow("bytes after the name's end")
            << app().edited([](char *h) { put(h, 60, "hidden"); }, '0', "Quorvane.app/a", "x").gzip() << damagedText
            << QStringList();
        // A key can change how the other fields are to be read, so one that isn't known is refused
        // instead of skipped.
        QTest::newRow("unknown pax key") << app().pax("hdrcharset", "BINARY").file("Quorvane.app/a", "x").gzip()
                                         << unsafe << QStringList();
        QTest::newRow("pax sparse map") << app().pax("GNU.sparse.map", "0,1").file("Quorvane.app/a", "x").gzip()
                                        << unsafe << QStringList();
        // The byte 0xE9 is an accented e in Latin-1, but on its own it isn't a valid UTF-8
        // sequence.
        QTest::newRow("name not UTF-8") << app().file("Quorvane.app/caf\xe9", "x").gzip() << unsafe << QStringList();
        // Some readers skip a directory's content and others ignore its size, in which case the
        // pipe header would become the next entry.
        QTest::newRow("directory with data")
            << app().entry('5', "Quorvane.app/d/", fifo).gzip() << damagedText << QStringList();
    }

    void tarAgrees()
    {
        QFETCH(QByteArray, gzip);
        QFETCH(QString, failure);
        QFETCH(QStringList, tree);

        QTemporaryDir root;
        QString caught;
        QList<ReleaseArchive::Entry> entries;
        try {
            // check() comes first, so its refusal ends the block before extract() writes anything.
            // The entries are kept for the comparison with accepted().
            entries = ReleaseArchive::check(gzip);
            ReleaseArchive::extract(gzip, root.path());
        } catch (const UpdateError &error) {
            caught = error.message();
        }
        QCOMPARE(caught, failure);
        QCOMPARE(extracted(root.path()), tree);
        // The disk and the checked entries are each held against the same tree, so a difference
        // between what was approved and what was written shows up.
        if (failure.isEmpty())
            QCOMPARE(accepted(entries, gzip), tree);
    }

    // An archive as GNU tar makes it, long names included, comes through whole.
    void archiveOfGnuTar()
    {
        QTemporaryDir source;
        const QString app = source.filePath(QStringLiteral("Quorvane.app"));
        // A single path component of 150 characters exceeds the 100-byte name field, so tar has to
        // use its long name extension.
        const QString deep = app + QStringLiteral("/share/") + QString(150, QLatin1Char('q'));
        QVERIFY(QDir().mkpath(deep));
        QFile program(app + QStringLiteral("/quorvane"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile data(deep + QStringLiteral("/data"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("d");
        data.close();
        // The link is relative to share and its target has 155 characters, which also calls for a
        // long link entry.
        QVERIFY(
            QFile::link(QString(150, QLatin1Char('q')) + QStringLiteral("/data"), app + QStringLiteral("/share/data")));

        QProcess tar;
        // Started without a shell, with the archive sent to standard output, which QProcess
        // collects until it is read below. The --directory option makes the stored names start at
        // Quorvane.app.
        tar.start(QStringLiteral("/usr/bin/tar"),
                  {QStringLiteral("--create"), QStringLiteral("--gzip"), QStringLiteral("--file=-"),
                   QStringLiteral("--directory"), source.path(), QStringLiteral("Quorvane.app")});
        QVERIFY(tar.waitForFinished());
        QCOMPARE(tar.exitCode(), 0);
        const QByteArray gzip = tar.readAllStandardOutput();

        QTemporaryDir root;
        ReleaseArchive::extract(gzip, root.path());
        // The source directory serves as the expected tree, so contents, links and execute bits
        // all have to survive the round trip.
        QCOMPARE(extracted(root.path()), extracted(source.path()));
        QCOMPARE(accepted(ReleaseArchive::check(gzip), gzip), extracted(source.path()));
    }

    // The modes come from the archive, whatever the user's umask: the signature seals the
    // execute bits, and a directory that the archive only implies gets the usual 755.
    void umaskChangesNoMode()
    {
        QTemporaryDir root;
        const QByteArray gzip = TarBuilder().file("Quorvane.app/bin/quorvane", "#!/bin/sh\n", 0755).gzip();
        // With this umask a plain creation with 0755 would yield 0700. The umask belongs to the
        // whole process, and a failing QCOMPARE returns at once, so the old value is put back
        // before the first comparison.
        const mode_t before = ::umask(077);
        ReleaseArchive::extract(gzip, root.path());
        ::umask(before);
        struct stat status = {};
        QCOMPARE(
            ::stat(QFile::encodeName(root.filePath(QStringLiteral("Quorvane.app/bin/quorvane"))).constData(), &status),
            0);
        // The mask drops the file type but keeps the set-id and sticky bits, so none of those may
        // be set either.
        QCOMPARE(status.st_mode & 07777, 0755u);
        // No entry names this directory; it exists because the program's path needs it.
        QCOMPARE(::stat(QFile::encodeName(root.filePath(QStringLiteral("Quorvane.app/bin"))).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, 0755u);
    }

    // No owner, set-id or sticky bit comes from the archive, and what is extracted can be removed.
    void modes()
    {
        QTemporaryDir root;
        // Modes that must not be taken over as they are: directories without write permission, one
        // of them sticky, a program with both set-id bits and a read-only file.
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
        // 07000 covers the set-user-id, set-group-id and sticky bits.
        QCOMPARE(status.st_mode & 07000, 0u);
        QCOMPARE(::stat(QFile::encodeName(root.filePath(QStringLiteral("Quorvane.app/bin"))).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07000, 0u);
        QVERIFY(QFileInfo(root.filePath(QStringLiteral("Quorvane.app/readme"))).isWritable());
        // Removing a file needs write permission on its directory, so the archive's 0555
        // directories must have become writable for their owner.
        QVERIFY(QDir(root.filePath(QStringLiteral("Quorvane.app"))).removeRecursively());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file, and it must come after that
// class.
QTEST_GUILESS_MAIN(ReleaseArchiveTest)
#include "tst_release_archive.moc"
