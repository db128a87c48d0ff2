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
        QCOMPARE(QFileInfo(bundle.resourcePath(QStringLiteral("config.json"))).canonicalFilePath(),
                 QFileInfo(config.fileName()).canonicalFilePath());
        QVERIFY(bundle.resourcePath(QStringLiteral("missing.json")).isEmpty());
        QCOMPARE(bundle.version(), QString::fromLatin1(BuildSettings::version));
        QCOMPARE(bundle.identifier(), QString::fromLatin1(BuildSettings::identifier));
    }
};

QTEST_GUILESS_MAIN(LinuxBundleTest)
#include "tst_linux_bundle.moc"
