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

// Reads a line at a time into one buffer: a measurement that allocated as much as the file
// holds would move the heap it measures.
inline DirtyByKind dirtyByKind()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    DirtyByKind kinds;
    if (!smaps.open(QIODevice::ReadOnly))
        return kinds;
    qint64 *kind = nullptr;
    char buffer[4096];
    qint64 length = 0;
    while ((length = smaps.readLine(buffer, sizeof buffer)) > 0) {
        QByteArrayView line = QByteArrayView(buffer, length).trimmed();
        qsizetype space = line.indexOf(' ');
        if (space > 0 && line.at(space - 1) == ':') {
            if (kind && line.startsWith("Private_Dirty:")) {
                const QByteArrayView value = line.sliced(space).trimmed();
                *kind += value.first(value.indexOf(' ')).toLongLong();
            }
            continue;
        }
        // A mapping's first line: range, permissions, offset, device, inode and its name, if any.
        int field = 0;
        for (; field < 5 && space >= 0; ++field) {
            line = line.sliced(space).trimmed();
            space = line.indexOf(' ');
        }
        const QByteArrayView name = field == 5 ? line : QByteArrayView();
        kind = name == "[heap]" ? &kinds.heap : name.startsWith('/') ? &kinds.files : &kinds.anonymous;
    }
    return kinds;
}
