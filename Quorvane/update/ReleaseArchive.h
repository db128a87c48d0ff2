#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// The release archive: a gzip tar with Quorvane.app/ at its top level. It is unpacked before its
// signature can be checked, so nothing in it may write outside the directory it is unpacked into,
// however it was made.
//
//   downloaded bytes --gunzip, a block at a time--> read every header, strictly --> the accepted
//   entries --gunzip again--> fresh headers and the entries' data --stdin--> /usr/bin/tar -x
//
// tar never reads a header of the download: it reads a stream written here from the entries the
// check accepted, in the plainest form tar knows. So what tar extracts is what was checked, even
// where two readers of the same header would disagree. Memory stays at the download plus a
// bounded buffer, whatever the archive unpacks to.
namespace ReleaseArchive {

// Bounds on what a release may be: far above a real bundle, far below what harms the machine.
inline constexpr qint64 maxDownloadBytes = qint64(512) << 20;
struct Limits
{
    qint64 unpackedBytes = qint64(1) << 30;
    int entries = 20000;
};

// One entry as it is written for tar.
struct Entry
{
    enum class Kind { directory, file, symlink };
    QByteArray path; // relative, "/"-separated, without empty, "." or ".." components; UTF-8
    Kind kind = Kind::file;
    // Permission bits only: no set-user/group-id or sticky bit, and the owner may write (and
    // enter a directory), so the tree can be removed again.
    int mode = 0;
    qint64 size = 0; // files only
    QByteArray target; // symbolic links only, as the archive gives it
    qint64 mtime = 0;
    qint64 offset = 0; // where a file's data starts in the unpacked stream
};

// Unpacks the gzip data and reads every header, refusing what it does not fully understand.
// Gives the entries in archive order; a directory the archive names only as the way to an entry
// below it gets an entry (mode 755) just before that one. Throws UpdateError for anything damaged, too large or
// unsafe: headers other than POSIX ustar and GNU tar's, malformed numbers or names, absolute
// names, "..", names that are not UTF-8, duplicates, entries below a symbolic link, hard links,
// devices, pipes, sockets, symbolic links that lead outside, global, sparse or unknown extensions.
[[nodiscard]] QList<Entry> check(const QByteArray &gzip, Limits limits = {});

class Inflater;

// The tar stream for entries that check() accepted from the same gzip data, written a piece at a
// time: for each entry a fresh ustar header (with a pax header for a name too long for it) and
// its data, unpacked again from the download; then the end of the archive.
class Writer final
{
public:
    Writer(const QByteArray &gzip, QList<Entry> entries);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // The next piece of the stream, of a bounded size; empty once the stream is complete.
    [[nodiscard]] QByteArray next();

private:
    std::unique_ptr<Inflater> m_inflater;
    QList<Entry> m_entries;
    qsizetype m_index = 0;
    qint64 m_dataLeft = 0;
    qint64 m_padding = 0;
    bool m_done = false;
};

// check() and the whole written stream, in memory.
[[nodiscard]] QByteArray checkedTar(const QByteArray &gzip, Limits limits = {});

// Checks the archive and extracts what it accepted into `directory` with /usr/bin/tar, streamed.
// Blocks; throws UpdateError.
void extract(const QByteArray &gzip, const QString &directory, Limits limits = {});

} // namespace ReleaseArchive
