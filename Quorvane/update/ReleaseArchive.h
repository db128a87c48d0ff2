#pragma once

#include <QByteArray>
#include <QString>

// The release archive: a gzip tar with Quorvane.app/ at its top level. It is unpacked before its
// signature can be checked, so nothing in it may write outside the directory it is unpacked into,
// however it was made.
//
//   downloaded bytes --gunzip in memory, bounded--> tar stream --walk every header--> checked
//   stream (set-id bits cleared) --stdin--> /usr/bin/tar -x -C <mount point>
//
// tar reads exactly the stream that was checked, so what is extracted is what was digested.
namespace ReleaseArchive {

// Bounds on what a release may be: far above a real bundle, far below what harms the machine.
inline constexpr qint64 maxDownloadBytes = qint64(512) << 20;
struct Limits
{
    qint64 unpackedBytes = qint64(1) << 30;
    int entries = 20000;
};

// Unpacks the gzip data and checks every entry. Returns the tar stream to extract: the same
// entries, with set-user/group-id and sticky bits cleared and the owner's write bit set (so the
// tree can be removed again). Throws UpdateError for anything damaged, too large or unsafe:
// absolute names, "..", duplicates, entries below a symbolic link, hard links, devices, pipes,
// sockets, symbolic links that lead outside, global or sparse extensions, unknown entry types.
[[nodiscard]] QByteArray checkedTar(const QByteArray &gzip, Limits limits = {});

// Checks the archive and extracts it into `directory` with /usr/bin/tar. Blocks; throws
// UpdateError.
void extract(const QByteArray &gzip, const QString &directory, Limits limits = {});

} // namespace ReleaseArchive
