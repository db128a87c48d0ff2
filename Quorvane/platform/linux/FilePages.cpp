#include "platform/linux/FilePages.h"

#include <QByteArrayView>
#include <QFile>

#include <sys/mman.h>

namespace {

// A mapping's heading in /proc/self/maps and smaps: "start-end perms offset dev inode path".
struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    bool writable = false;
    QString file;
};

// Reads a heading into `mapping`; false, leaving it alone, for any other line (smaps' counts).
bool readHeading(QByteArrayView line, Mapping &mapping)
{
    const qsizetype space = line.indexOf(' ');
    const qsizetype dash = line.indexOf('-');
    if (space < 0 || dash < 0 || dash > space || line.size() < space + 5)
        return false;
    bool startRead = false;
    bool endRead = false;
    const quintptr start = line.first(dash).toULongLong(&startRead, 16);
    const quintptr end = line.sliced(dash + 1, space - dash - 1).toULongLong(&endRead, 16);
    if (!startRead || !endRead || start >= end)
        return false;
    mapping.start = start;
    mapping.end = end;
    mapping.writable = line.sliced(space + 1, 4).contains('w');
    // The path is the rest of the line, spaces and all; only files have one, and it starts with '/'.
    const qsizetype slash = line.indexOf('/');
    mapping.file = slash < 0 ? QString() : QString::fromLocal8Bit(line.sliced(slash));
    return true;
}

// Calls `each` with every line of a file of /proc/self.
template <typename Each>
void forEachLine(const char *path, Each each)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = text.indexOf('\n', from);
        if (to < 0)
            to = text.size();
        each(QByteArrayView(text).sliced(from, to - from));
        from = to + 1;
    }
}

} // namespace

QSet<QString> mappedFiles()
{
    QSet<QString> files;
    Mapping mapping;
    forEachLine("/proc/self/maps", [&](QByteArrayView line) {
        if (readHeading(line, mapping) && !mapping.file.isEmpty())
            files.insert(mapping.file);
    });
    return files;
}

void releaseFilePages(const QSet<QString> &files)
{
    if (files.isEmpty())
        return;
    // Each mapping's heading is followed by its counts; "Anonymous" counts the pages the process
    // made its own by writing to a private mapping, which the file no longer holds.
    constexpr QByteArrayView anonymous("Anonymous:");
    Mapping mapping;
    bool candidate = false;
    forEachLine("/proc/self/smaps", [&](QByteArrayView line) {
        if (readHeading(line, mapping)) {
            candidate = !mapping.writable && files.contains(mapping.file);
        } else if (candidate && line.startsWith(anonymous)) {
            if (line.sliced(anonymous.size()).trimmed() == QByteArrayView("0 kB"))
                madvise(reinterpret_cast<void *>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED);
            candidate = false;
        }
    });
}
