#pragma once

#include <QFile>
#include <QList>
#include <QString>

// One mapping of a process as /proc/<pid>/smaps tells it, sizes in KiB.
struct Mapping
{
    quintptr start = 0;
    QString file;
    bool writable = false;
    qint64 resident = 0;
    // Pages of a private mapping the process has written, which its file no longer holds.
    qint64 anonymous = 0;
};

// The mappings of a process, the test's own by default.
inline QList<Mapping> mappings(const QString &pid = QStringLiteral("self"))
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QList<Mapping> found;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            Mapping mapping;
            mapping.start = fields[0].left(fields[0].indexOf('-')).toULongLong(nullptr, 16);
            mapping.writable = fields[1].contains('w');
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0)
                mapping.file = QString::fromLocal8Bit(line.mid(slash));
            found.append(mapping);
        } else if (!found.isEmpty() && fields.size() == 3 && fields[0] == "Rss:") {
            found.last().resident = fields[1].toLongLong();
        } else if (!found.isEmpty() && fields.size() == 3 && fields[0] == "Anonymous:") {
            found.last().anonymous = fields[1].toLongLong();
        }
    }
    return found;
}
