// Once the panel is gone, the pages of its libraries are handed back: only where they are still
// the files' own contents, never a page the process wrote, and what is read afterwards is the
// same as before.

#include "Mappings.h"
#include "platform/Platform.h"

#include <QFileInfo>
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
        QTest::addColumn<bool>("written");
        // Written while writable, then made read-only, as the loader does with relocated data.
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("released");

        QTest::newRow("code or read-only data") << PROT_READ << MAP_PRIVATE << false << false << true << true;
        QTest::newRow("shared read-only, like a font") << PROT_READ << MAP_SHARED << false << false << true << true;
        QTest::newRow("a file not named") << PROT_READ << MAP_PRIVATE << false << false << false << false;
        QTest::newRow("relocated data, read-only now") << PROT_READ << MAP_PRIVATE << true << true << true << false;
        QTest::newRow("writable data, written") << (PROT_READ | PROT_WRITE) << MAP_PRIVATE << true << false << true
                                                << false;
        QTest::newRow("writable data, only read") << (PROT_READ | PROT_WRITE) << MAP_PRIVATE << false << false << true
                                                  << false;
    }

    void onlyTheFilesOwnPagesGo()
    {
        QFETCH(int, protection);
        QFETCH(int, sharing);
        QFETCH(bool, written);
        QFETCH(bool, sealed);
        QFETCH(bool, named);
        QFETCH(bool, released);

        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("library.so")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QString path = QFileInfo(file.fileName()).canonicalFilePath();
        QByteArray contents;
        for (int page = 0; page < pageCount; ++page)
            contents.append(QByteArray(pageSize, char('a' + page)));
        QCOMPARE(file.write(contents), contents.size());
        QVERIFY(file.flush());

        const int mapProtection = sealed ? PROT_READ | PROT_WRITE : protection;
        auto *pages = static_cast<char *>(mmap(nullptr, contents.size(), mapProtection, sharing, file.handle(), 0));
        QVERIFY(pages != MAP_FAILED);
        const auto unmap = qScopeGuard([&] { munmap(pages, contents.size()); });
        if (written)
            pages[0] = '!';
        if (sealed)
            QCOMPARE(mprotect(pages, contents.size(), protection), 0);
        QByteArray seen(pages, contents.size());
        const qint64 residentBefore = mappingAt(pages).resident;
        QCOMPARE(residentBefore, pageCount * pageSize / 1024);

        QVERIFY(Platform::mappedFiles().contains(path));
        Platform::releaseFilePages({named ? path : QStringLiteral("/nonexistent")});

        QCOMPARE(mappingAt(pages).resident, released ? 0 : residentBefore);
        // Read again, every page holds what it held: nothing the process wrote was lost.
        QCOMPARE(QByteArray(pages, contents.size()), seen);
        QCOMPARE(mappingAt(pages).resident, residentBefore);
    }
};

QTEST_MAIN(FilePagesTest)
#include "tst_file_pages.moc"
