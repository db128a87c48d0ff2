#include "platform/linux/FilePages.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const quintptr pageSize = quintptr(sysconf(_SC_PAGESIZE));

// A page's entry in /proc/self/pagemap: whether the process holds it, and whether it is a page
// of the file (or of shared memory) rather than one the process made its own by writing to a
// private mapping.
constexpr quint64 heldBit = quint64(1) << 63;
constexpr quint64 filePageBit = quint64(1) << 61;

struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;

    [[nodiscard]] qsizetype pages() const { return qsizetype((end - start) / pageSize); }
};

// The mappings of files that the process cannot write, from the lines of /proc/self/maps:
// "start-end perms offset dev inode path".
QList<Mapping> readOnlyFileMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QList<Mapping> found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const qsizetype dash = line.indexOf('-');
        // Only files have a path, and it starts with '/'.
        if (space < 0 || dash < 0 || dash > space || line.size() < space + 5 || !line.contains('/'))
            continue;
        if (QByteArrayView(line).sliced(space + 1, 4).contains('w'))
            continue;
        bool startRead = false;
        bool endRead = false;
        const Mapping mapping{line.first(dash).toULongLong(&startRead, 16),
                              line.sliced(dash + 1, space - dash - 1).toULongLong(&endRead, 16)};
        if (startRead && endRead && mapping.start < mapping.end)
            found.append(mapping);
    }
    return found;
}

// The pagemap entries of a mapping's pages; none where they can't be read.
QList<quint64> pageEntries(QFile &pagemap, const Mapping &mapping)
{
    QList<quint64> entries(mapping.pages());
    const qint64 bytes = qint64(entries.size() * sizeof(quint64));
    if (!pagemap.seek(qint64(mapping.start / pageSize * sizeof(quint64)))
        || pagemap.read(reinterpret_cast<char *>(entries.data()), bytes) != bytes)
        return {};
    return entries;
}

} // namespace

FilePages heldFilePages()
{
    FilePages held;
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return held;
    for (const Mapping &mapping : readOnlyFileMappings()) {
        const QList<quint64> entries = pageEntries(pagemap, mapping);
        QBitArray pages(entries.size());
        for (qsizetype page = 0; page < entries.size(); ++page)
            pages.setBit(page, (entries[page] & heldBit) != 0);
        held.insert(mapping.start, pages);
    }
    return held;
}

void releaseFilePagesSince(const FilePages &before)
{
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    for (const Mapping &mapping : readOnlyFileMappings()) {
        const QList<quint64> entries = pageEntries(pagemap, mapping);
        // A mapping made since, even one at the address of a mapping that went, is new throughout.
        QBitArray heldBefore = before.value(mapping.start);
        if (heldBefore.size() != entries.size())
            heldBefore = QBitArray(entries.size());
        const auto releasable = [&](qsizetype page) {
            const quint64 entry = entries[page];
            return (entry & heldBit) && (entry & filePageBit) && !heldBefore.testBit(page);
        };
        // Each run of releasable pages in one call.
        for (qsizetype page = 0; page < entries.size();) {
            if (!releasable(page)) {
                ++page;
                continue;
            }
            const qsizetype first = page;
            while (page < entries.size() && releasable(page))
                ++page;
            madvise(reinterpret_cast<void *>(mapping.start + quintptr(first) * pageSize),
                    quintptr(page - first) * pageSize, MADV_DONTNEED);
        }
    }
}
