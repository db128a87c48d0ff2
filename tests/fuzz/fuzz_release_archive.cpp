// The release archive's tar stream (gzipped here, since the fuzzer mutates plain bytes better):
// whatever the check accepts, the stream it writes for tar reads back as the same entries with
// the same data, and GNU tar extracts exactly those entries from it.

#include "FuzzInput.h"
#include "Gunzip.h"
#include "update/ReleaseArchive.h"
#include "update/UpdateError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Each entry as one line, from the accepted list or from what tar made.
QSet<QByteArray> expected(const QList<ReleaseArchive::Entry> &entries)
{
    QSet<QByteArray> lines;
    for (const ReleaseArchive::Entry &entry : entries) {
        switch (entry.kind) {
        case ReleaseArchive::Entry::Kind::directory:
            lines.insert("d " + entry.path);
            break;
        case ReleaseArchive::Entry::Kind::file:
            lines.insert("f " + entry.path + ' ' + QByteArray::number(entry.size) + ' '
                         + QByteArray::number(entry.mode & 0111, 8));
            break;
        case ReleaseArchive::Entry::Kind::symlink:
            lines.insert("l " + entry.path + " -> " + entry.target);
            break;
        }
    }
    return lines;
}

QSet<QByteArray> extracted(const QString &root)
{
    QSet<QByteArray> lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        const QByteArray name = path.mid(QFile::encodeName(root).size() + 1);
        struct stat status = {};
        FuzzInput::require(::lstat(path.constData(), &status) == 0);
        if (S_ISDIR(status.st_mode)) {
            lines.insert("d " + name);
        } else if (S_ISREG(status.st_mode)) {
            lines.insert("f " + name + ' ' + QByteArray::number(qint64(status.st_size)) + ' '
                         + QByteArray::number(status.st_mode & 0111, 8));
        } else if (S_ISLNK(status.st_mode)) {
            char target[8192];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            FuzzInput::require(length >= 0);
            lines.insert("l " + name + " -> " + QByteArray(target, length));
        } else {
            lines.insert("? " + name);
        }
    }
    return lines;
}

// Names the file system cannot hold make tar fail, which is no disagreement.
bool fitsTheFileSystem(const QList<ReleaseArchive::Entry> &entries)
{
    return std::all_of(entries.begin(), entries.end(), [](const ReleaseArchive::Entry &entry) {
        const QList<QByteArray> parts = entry.path.split('/');
        return entry.path.size() < 3000 && entry.target.size() < 3000
            && std::all_of(parts.begin(), parts.end(), [](const QByteArray &part) { return part.size() <= 255; });
    });
}

QByteArray gzipped(const QByteArray &data)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    FuzzInput::require(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray gzip = gzipped(FuzzInput::bytes(data, size));
    QList<ReleaseArchive::Entry> entries;
    QByteArray written;
    try {
        entries = ReleaseArchive::check(gzip);
        written = ReleaseArchive::checkedTar(gzip);
    } catch (const UpdateError &) {
        return 0;
    }

    const QByteArray rewritten = gzipped(written);
    QList<ReleaseArchive::Entry> reread;
    try {
        reread = ReleaseArchive::check(rewritten);
    } catch (const UpdateError &) {
        FuzzInput::require(false);
    }
    FuzzInput::require(reread.size() == entries.size());
    const QByteArray original = gunzip(gzip);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ReleaseArchive::Entry &before = entries.at(i);
        const ReleaseArchive::Entry &after = reread.at(i);
        FuzzInput::require(before.path == after.path && before.kind == after.kind && before.mode == after.mode
                           && before.size == after.size && before.target == after.target
                           && before.mtime == after.mtime);
        FuzzInput::require(original.mid(before.offset, before.size) == written.mid(after.offset, after.size));
    }
    // Written once more, the stream is the same: nothing is left for a third reading to change.
    FuzzInput::require(ReleaseArchive::checkedTar(rewritten) == written);

    if (!fitsTheFileSystem(entries))
        return 0;
    QTemporaryDir root;
    try {
        ReleaseArchive::extract(gzip, root.path());
    } catch (const UpdateError &) {
        FuzzInput::require(false);
    }
    FuzzInput::require(extracted(root.path()) == expected(entries));
    // The tree goes again whatever its modes: the owner may write every directory.
    FuzzInput::require(QDir(root.path()).removeRecursively());
    return 0;
}
