// The app's one desktop entry: a bundle installed with `cmake --install` in the user's own folder
// writes it on its first start, with the app's identifier, the icon inside the bundle and the
// sign-in's scheme; where a package brings its own entry, that one serves.

#include "TrayApp.h"
#include "platform/linux/SchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString userEntry()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/applications/app.quorvane.Quorvane.desktop");
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `key` in a desktop entry's text.
QString valueOf(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

} // namespace

class DesktopEntryTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QFile::remove(userEntry());
        qunsetenv("XDG_DATA_DIRS");
    }

    void bundleInTheUsersFolderMakesItselfAtHome()
    {
        const QString bundle = QDir::homePath() + QStringLiteral("/.local/opt/Quorvane.app");
        QProcess install;
        install.start(
            QStringLiteral("cmake"),
            {QStringLiteral("--install"), QStringLiteral(QUORVANE_BUILD_DIR), QStringLiteral("--prefix"), bundle});
        QVERIFY(install.waitForFinished(60'000));
        QCOMPARE(install.exitCode(), 0);
        const QString icon = bundle + QStringLiteral("/share/icons/hicolor/scalable/apps/app.quorvane.Quorvane.svg");
        QVERIFY(QFileInfo(icon).isFile());
        QVERIFY(
            QFileInfo(bundle + QStringLiteral("/share/icons/hicolor/22x22/apps/app.quorvane.Quorvane.png")).isFile());
        // What earlier versions wrote for the scheme alone goes.
        const QString former = QFileInfo(userEntry()).absolutePath() + QStringLiteral("/quorvane.desktop");
        QVERIFY(QDir().mkpath(QFileInfo(former).absolutePath()));
        QFile formerFile(former);
        QVERIFY(formerFile.open(QIODevice::WriteOnly));
        formerFile.close();

        const TrayApp app(bundle + QStringLiteral("/bin/quorvane"));
        QVERIFY(app.started());
        QTRY_VERIFY(QFileInfo(userEntry()).isFile());
        const QByteArray entry = read(userEntry());
        QCOMPARE(valueOf(entry, "Exec"), bundle + QStringLiteral("/bin/quorvane -- %u"));
        QCOMPARE(valueOf(entry, "Icon"), icon);
        QCOMPARE(valueOf(entry, "MimeType"), QStringLiteral("x-scheme-handler/quorvaneapp;"));
        QVERIFY(!entry.contains("NoDisplay"));
        QVERIFY(!QFile::exists(former));
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {userEntry()});
        QVERIFY(validate.waitForFinished());
        QCOMPARE(validate.readAll(), QByteArray());
        QCOMPARE(validate.exitCode(), 0);
        QVERIFY(read(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                     + QStringLiteral("/mimeapps.list"))
                    .contains("x-scheme-handler/quorvaneapp=app.quorvane.Quorvane.desktop;\n"));
    }

    // A system install: the package's entry in a system data folder runs the package's program.
    void thePackagesEntryServesItsProgram_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("written");
        const QString home = QDir::homePath() + QStringLiteral("/.local/opt/Quorvane.app/bin/quorvane");
        QTest::newRow("no package") << false << QStringLiteral("/usr/lib/quorvane/Quorvane.app/bin/quorvane") << true;
        QTest::newRow("the package's program")
            << true << QStringLiteral("/usr/lib/quorvane/Quorvane.app/bin/quorvane") << false;
        QTest::newRow("a bundle at home beside the package") << true << home << true;
    }

    void thePackagesEntryServesItsProgram()
    {
        QFETCH(bool, packaged);
        QFETCH(QString, program);
        QFETCH(bool, written);
        QTemporaryDir system;
        if (packaged) {
            QVERIFY(QDir().mkpath(system.filePath(QStringLiteral("applications"))));
            QFile entry(system.filePath(QStringLiteral("applications/app.quorvane.Quorvane.desktop")));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
        SchemeHandler::install(program);
        QCOMPARE(QFile::exists(userEntry()), written);
        QVERIFY(read(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                     + QStringLiteral("/mimeapps.list"))
                    .contains("x-scheme-handler/quorvaneapp=app.quorvane.Quorvane.desktop;\n"));
    }
};

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktop_entry.moc"
