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
