// Once the panel is gone, the pages of its libraries are handed back: only where they are still
// the files' own contents, never a page the process wrote, and what is read afterwards is the
// same as before.

#include "Mappings.h"
#include "platform/Platform.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int pageCount = 16;
const long pageSize = sysconf(_SC_PAGESIZE);

// The mapping that starts at `start`, in the test's own maps.
Mapping mappingAt(const void *start)
{
    for (const Mapping &mapping : mappings()) {
        if (mapping.start == reinterpret_cast<quintptr>(start))
            return mapping;
    }
    return {};
}

} // namespace

class FilePagesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheFilesOwnPagesGo_data()
    {
        QTest::addColumn<int>("protection");
        QTest::addColumn<int>("sharing");
        QTest::addColumn<bool>("written"); // its first page
        // Written while writable, then made read-only, as the loader does with relocated data.
        QTest::addColumn<bool>("sealed");
        // How many of its pages the process held when the pages were noted.
        QTest::addColumn<int>("heldBefore");
        QTest::addColumn<int>("kept");

        QTest::newRow("code or read-only data") << PROT_READ << MAP_PRIVATE << false << false << 0 << 0;
        QTest::newRow("shared read-only, like a font") << PROT_READ << MAP_SHARED << false << false << 0 << 0;
        QTest::newRow("held before the note") << PROT_READ << MAP_PRIVATE << false << false << pageCount
                                              << pageCount;
        QTest::newRow("partly held before the note") << PROT_READ << MAP_PRIVATE << false << false << 5 << 5;
        QTest::newRow("relocated data, read-only now") << PROT_READ << MAP_PRIVATE << true << true << 0 << 1;
        QTest::newRow("writable data, written") << (PROT_READ | PROT_WRITE) << MAP_PRIVATE << true << false << 0
                                                << pageCount;
        QTest::newRow("writable data, only read") << (PROT_READ | PROT_WRITE) << MAP_PRIVATE << false << false << 0
                                                  << pageCount;
    }

    void onlyTheFilesOwnPagesGo()
    {
        QFETCH(int, protection);
        QFETCH(int, sharing);
        QFETCH(bool, written);
        QFETCH(bool, sealed);
        QFETCH(int, heldBefore);
        QFETCH(int, kept);

        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("library.so")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray contents;
        for (int page = 0; page < pageCount; ++page)
            contents.append(QByteArray(pageSize, char('a' + page)));
        QCOMPARE(file.write(contents), contents.size());
        QVERIFY(file.flush());

        const int mapProtection = sealed ? PROT_READ | PROT_WRITE : protection;
        auto *pages = static_cast<char *>(mmap(nullptr, contents.size(), mapProtection, sharing, file.handle(), 0));
        QVERIFY(pages != MAP_FAILED);
        const auto unmap = qScopeGuard([&] { munmap(pages, contents.size()); });
        // Reading a page makes the process hold it, and its neighbours with it: the kernel maps
        // around a fault what the file cache has. The test lets go of those itself.
        const auto readPages = [&](int from, int to) {
            return QByteArray(pages + qsizetype(from) * pageSize, qsizetype(to - from) * pageSize);
        };
        QByteArray seen = readPages(0, heldBefore);
        QCOMPARE(madvise(pages + qsizetype(heldBefore) * pageSize, (pageCount - heldBefore) * pageSize, MADV_DONTNEED),
                 0);
        QCOMPARE(mappingAt(pages).resident, heldBefore * pageSize / 1024);
        const FilePages before = Platform::heldFilePages();
        if (written)
            pages[0] = '!';
        if (sealed)
            QCOMPARE(mprotect(pages, contents.size(), protection), 0);
        seen = readPages(0, pageCount);
        const qint64 residentBefore = mappingAt(pages).resident;
        QCOMPARE(residentBefore, pageCount * pageSize / 1024);

        Platform::releaseFilePagesSince(before);

        QCOMPARE(mappingAt(pages).resident, kept * pageSize / 1024);
        // Read again, every page holds what it held: nothing the process wrote was lost.
        QCOMPARE(readPages(0, pageCount), seen);
        QCOMPARE(mappingAt(pages).resident, residentBefore);
    }
};

QTEST_MAIN(FilePagesTest)
#include "tst_file_pages.moc"
