/*
 * Checks how a LinuxBundle built on a root directory finds resource files and reads its identifier
 * and version from bundle.json. Two tests lay out a temporary directory as an install and
 * construct the bundle once the files are in place; the last one uses the bundle in the build
 * tree. Missing or unusable information must show up as empty strings.
 */
#include "BuildSettings.h"
#include "platform/linux/LinuxBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The install directory as the app's bundle: resources live in <root>/share/quorvane/.
class LinuxBundleTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resources()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("share/quorvane")));
        QFile config(root.filePath(QStringLiteral("share/quorvane/config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();

        const LinuxBundle bundle(root.path());
        // Both sides are made canonical, since the temporary directory may be reached through a
        // symbolic link and the plain paths could then differ.
        QCOMPARE(QFileInfo(bundle.resourcePath(QStringLiteral("config.json"))).canonicalFilePath(),
                 QFileInfo(config.fileName()).canonicalFilePath());
        QVERIFY(bundle.resourcePath(QStringLiteral("missing.json")).isEmpty());
        QCOMPARE(bundle.location(), QDir::cleanPath(root.path()));
    }

    // Identifier and version come from the bundle's information file; without one the bundle
    // has neither (and the updater counts its version as "0").
    void information_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("version");

        QTest::newRow("both") << QByteArray("{\"identifier\": \"app.quorvane.Quorvane\", \"version\": \"1.4.2\"}")
                              << "app.quorvane.Quorvane"
                              << "1.4.2";
        QTest::newRow("no file") << QByteArray() << QString() << QString();
        // The fields are judged one by one: a number as version leaves that field empty but the
        // identifier is still read.
        QTest::newRow("version not text")
            << QByteArray("{\"identifier\": \"a.b\", \"version\": 1.4}") << "a.b" << QString();
        QTest::newRow("not JSON") << QByteArray("version=1.4") << QString() << QString();
        // Complete, well-formed JSON of more than 70,000 bytes, so its size alone must cause the
        // refusal.
        QTest::newRow("oversized") << QByteArray("{\"version\": \"1.0\", \"pad\": \"") + QByteArray(70000, 'x') + "\"}"
                                   << QString() << QString();
    }

    void information()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, identifier);
        QFETCH(QString, version);

        QTemporaryDir root;
        // An empty column means that no file is written at all. In the other rows the QFile closes
        // at the end of this block, so the data is on disk before the bundle is built.
        if (!file.isEmpty()) {
            QVERIFY(QDir(root.path()).mkpath(QStringLiteral("share/quorvane")));
            QFile info(root.filePath(QStringLiteral("share/quorvane/bundle.json")));
            QVERIFY(info.open(QIODevice::WriteOnly));
            info.write(file);
        }
        const LinuxBundle bundle(root.path());
        QCOMPARE(bundle.identifier(), identifier);
        QCOMPARE(bundle.version(), version);
    }

    // The build tree's bundle has the information file the build wrote.
    void buildTree()
    {
        const LinuxBundle bundle(QStringLiteral(QUORVANE_BUILD_DIR "/bundle"));
        QCOMPARE(bundle.identifier(), QString::fromLatin1(BuildSettings::identifier));
        QVERIFY(!bundle.version().isEmpty());
    }
};

QTEST_GUILESS_MAIN(LinuxBundleTest)
#include "tst_linux_bundle.moc"
