#pragma once

#include <QByteArray>
#include <QFile>

// RSS, PSS and private dirty memory of this process, in KiB, from /proc/self/smaps_rollup.
struct ProcessMemory
{
    qint64 rss = 0;
    qint64 pss = 0;
    qint64 dirty = 0;
};

inline ProcessMemory processMemory()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    ProcessMemory figures;
    if (!rollup.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const qint64 kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("Rss:"))
            figures.rss = kib;
        else if (line.startsWith("Pss:"))
            figures.pss = kib;
        else if (line.startsWith("Private_Dirty:"))
            figures.dirty = kib;
    }
    return figures;
}

// Private dirty memory of this process, in KiB, by where it lies, from /proc/self/smaps: the
// main thread's heap; anonymous mappings (other threads' heaps and stacks, memory a library maps
// for itself); files (libraries' relocated data and variables).
struct DirtyByKind
{
    qint64 heap = 0;
    qint64 anonymous = 0;
    qint64 files = 0;
};

inline DirtyByKind dirtyByKind()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    DirtyByKind kinds;
    if (!smaps.open(QIODevice::ReadOnly))
        return kinds;
    qint64 *kind = nullptr;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0).endsWith(':')) {
            if (kind && fields.value(0) == "Private_Dirty:")
                *kind += fields.value(1).toLongLong();
            continue;
        }
        // A mapping's first line: range, permissions, offset, device, inode and its name, if any.
        const QByteArray name = fields.value(5);
        kind = name == "[heap]" ? &kinds.heap : name.startsWith('/') ? &kinds.files : &kinds.anonymous;
    }
    return kinds;
}
