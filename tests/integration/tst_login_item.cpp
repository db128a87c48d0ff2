// AutostartLoginItem on real files in the private XDG_CONFIG_HOME.

#include "platform/linux/AutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace QTest {
// Lets a failed QCOMPARE on setEnabled() print the failure text. An empty optional means success
// there, so it gets words of its own.
template <>
char *toString(const std::optional<QString> &value)
{
    return value ? toString(*value) : qstrdup("(no failure)");
}
} // namespace QTest

namespace {

// This is XDG_CONFIG_HOME, or ~/.config when that is unset. The variable must point to a private
// folder, because init() deletes the autostart folder below it.
QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The file name matters as much as the folder: an entry here overrides one of the same name in a
// system autostart folder.
QString entryPath()
{
    return configHome() + QStringLiteral("/autostart/app.quorvane.Quorvane.desktop");
}

// A missing file and an empty one both give an empty string; tests that care about the difference
// ask QFile::exists.
QString readEntry()
{
    QFile file(entryPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the folder first, since init() has removed it. The file is closed when the function
// returns, so its content is complete for the next reader.
void writeEntry(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(entryPath()).path());
    QFile file(entryPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

// Each test makes its own AutostartLoginItem; what they share is the disk and the environment, and
// init() resets both.
class LoginItemTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // systemTemplateIsFollowedAndOverridden sets this variable for the whole process, and its
        // temporary folder is gone once a row ends.
        qunsetenv("XDG_CONFIG_DIRS");
        // enableFailsWhenTheFolderCannotBeMade leaves a plain file under this name, which
        // removeRecursively() would not delete. On a folder this call fails and changes nothing.
        QFile::remove(configHome() + QStringLiteral("/autostart"));
        QDir(configHome() + QStringLiteral("/autostart")).removeRecursively();
    }

    void enableWritesAValidEntryForThisProgram()
    {
        AutostartLoginItem item;
        QVERIFY(!item.enabled());
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QVERIFY(item.enabled());

        const QStringList lines = readEntry().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Name=Quorvane")));
        QVERIFY(lines.contains(QStringLiteral("Icon=app.quorvane.Quorvane")));
        QVERIFY(lines.contains(QStringLiteral("X-GNOME-Autostart-enabled=true")));
        // Only checks that the entry starts the running program; the quoting rules have their own
        // test, execValueQuotesOnlyWhereNeeded.
        QVERIFY(lines.contains(QStringLiteral("Exec=")
                               + AutostartLoginItem::execValue(QCoreApplication::applicationFilePath())));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The skip comes after the checks on the content, so those count even where the validator
        // is missing.
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entryPath()});
        QVERIFY(validate.waitForFinished());
        // The validator can print warnings and still exit with 0, so its output, with both streams
        // merged, has to be empty as well.
        QCOMPARE(QString::fromUtf8(validate.readAll()), QString());
        QCOMPARE(validate.exitCode(), 0);
    }

    void execValueQuotesOnlyWhereNeeded_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/Quorvane.app/bin/quorvane")
                               << QStringLiteral("/opt/Quorvane.app/bin/quorvane");
        QTest::newRow("letters outside ASCII, dashes, plus, equals")
            << QStringLiteral("/home/zoë/a-b+c=d/quorvane") << QStringLiteral("/home/zoë/a-b+c=d/quorvane");
        // In an Exec line a percent sign starts a field code such as %u, so a literal one is
        // doubled. That alone needs no quotes.
        QTest::newRow("percent") << QStringLiteral("/opt/100%u/quorvane") << QStringLiteral("/opt/100%%u/quorvane");
        QTest::newRow("space") << QStringLiteral("/home/zoë/My Apps/bin/quorvane")
                               << QStringLiteral(R"("/home/zoë/My Apps/bin/quorvane")");
        // A single quote forces the double quotes around the path but is not escaped inside them.
        QTest::newRow("single quote") << QStringLiteral("/home/dana's/quorvane")
                                      << QStringLiteral("\"/home/dana's/quorvane\"");
        // Two layers of escaping apply. Quoting turns a"b into a\"b, and the escaping of desktop
        // entry strings then doubles the backslash, giving a\\"b in the file.
        QTest::newRow("double quote") << QStringLiteral(R"(/opt/a"b/quorvane)")
                                      << QStringLiteral(R"("/opt/a\\"b/quorvane")");
        QTest::newRow("dollar and backtick")
            << QStringLiteral("/opt/$HOME`x`/quorvane") << QStringLiteral(R"("/opt/\\$HOME\\`x\\`/quorvane")");
        // The same two layers turn one backslash into two and then into four.
        QTest::newRow("backslash") << QStringLiteral(R"(/opt/a\b/quorvane)")
                                   << QStringLiteral(R"("/opt/a\\\\b/quorvane")");
        // Doubling the percent sign and quoting for the space are separate steps, and both must
        // happen.
        QTest::newRow("percent with a space")
            << QStringLiteral("/opt/100% sure/quorvane") << QStringLiteral(R"("/opt/100%% sure/quorvane")");
        // These characters need the quotes but no backslash: for "~" the path /opt/a~b/quorvane
        // comes back unchanged between double quotes.
        for (const char *shellCharacter : {"~", "|", "&", ";", "*", "?", "#", "(", ")", "<", ">"})
            QTest::addRow("%s", shellCharacter)
                << QStringLiteral("/opt/a%1b/quorvane").arg(QLatin1String(shellCharacter))
                << QStringLiteral(R"("/opt/a%1b/quorvane")").arg(QLatin1String(shellCharacter));
    }

    void execValueQuotesOnlyWhereNeeded()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(AutostartLoginItem::execValue(program), exec);
    }

    void hiddenEntryIsDisabled_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=quorvane\n";
        QTest::newRow("ours") << entry << true;
        QTest::newRow("hidden") << entry + "Hidden=true\n" << false;
        // Spaces around the equals sign carry no meaning in a desktop entry, so searching for the
        // exact text "Hidden=true" would miss this one.
        QTest::newRow("hidden, with spaces") << entry + "Hidden = true\n" << false;
        QTest::newRow("not hidden") << entry + "Hidden=false\n" << true;
        // Hidden counts only in the [Desktop Entry] group; under a later group heading it leaves
        // the entry active.
        QTest::newRow("hidden in another group") << entry + "[Desktop Action x]\nHidden=true\n" << true;
    }

    void hiddenEntryIsDisabled()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        writeEntry(content);
        QCOMPARE(AutostartLoginItem().enabled(), enabled);
    }

    void enableReplacesAHiddenEntry()
    {
        writeEntry("[Desktop Entry]\nType=Application\nName=Quorvane\nExec=quorvane\nHidden=true\n");
        AutostartLoginItem item;
        // The file already exists, so setEnabled(true) cannot stop at that: it has to get rid of
        // the Hidden key.
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QVERIFY(item.enabled());
    }

    void disableRemovesTheEntry()
    {
        AutostartLoginItem item;
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QCOMPARE(item.setEnabled(false), std::nullopt);
        // With no system template to hide, switching off deletes the file instead of writing
        // Hidden=true into it.
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!item.enabled());
        // Switching off what is already off is a success, even with no file to delete.
        QCOMPARE(item.setEnabled(false), std::nullopt);
    }

    void enableFailsWhenTheFolderCannotBeMade()
    {
        // A plain file where the folder belongs makes creating the folder fail for any user, root
        // included, which withdrawn permissions would not.
        QFile blocker(configHome() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        AutostartLoginItem item;
        const std::optional<QString> failure = item.setEnabled(true);
        QVERIFY(failure.has_value());
        QVERIFY(!failure->isEmpty());
        // The failure text has to be a single line.
        QVERIFY(!failure->contains(QLatin1Char('\n')));
        QVERIFY(!item.enabled());
    }

    // An administrator's template in a system folder starts Quorvane for everyone: the item
    // shows that, and switching it off leaves the user's entry hiding the template.
    void systemTemplateIsFollowedAndOverridden_data()
    {
        QTest::addColumn<QByteArray>("systemEntry");
        QTest::addColumn<bool>("enabledAtFirst");
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=quorvane\n";
        QTest::newRow("template") << entry << true;
        QTest::newRow("hidden template") << entry + "Hidden=true\n" << false;
    }

    void systemTemplateIsFollowedAndOverridden()
    {
        QFETCH(QByteArray, systemEntry);
        QFETCH(bool, enabledAtFirst);
        QTemporaryDir system;
        QVERIFY(QDir().mkpath(system.filePath(QStringLiteral("autostart"))));
        QFile file(system.filePath(QStringLiteral("autostart/app.quorvane.Quorvane.desktop")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(systemEntry);
        file.close();
        // Replaces the whole list of system folders, so templates installed on the machine play no
        // part. It has to be set before the item is first asked.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));

        AutostartLoginItem item;
        QCOMPARE(item.enabled(), enabledAtFirst);
        QCOMPARE(item.setEnabled(false), std::nullopt);
        QVERIFY(!item.enabled());
        // Only a template that would start us needs hiding.
        QCOMPARE(QFile::exists(entryPath()), enabledAtFirst);
        // Deleting the user's file would not be enough here, as the template would start the
        // program again. The user's entry has to stay and say Hidden=true.
        if (enabledAtFirst) {
            QVERIFY(readEntry().split(QLatin1Char('\n')).contains(QStringLiteral("Hidden=true")));
            QProcess validate;
            validate.setProcessChannelMode(QProcess::MergedChannels);
            validate.start(QStringLiteral("desktop-file-validate"), {entryPath()});
            QVERIFY(validate.waitForFinished());
            QCOMPARE(QString::fromUtf8(validate.readAll()), QString());
        }

        // In the first row this has to undo the hiding entry just written; in the second it has to
        // write a user entry that outranks the hidden template. Switching off must then work again
        // from either state.
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QVERIFY(item.enabled());
        QCOMPARE(item.setEnabled(false), std::nullopt);
        QVERIFY(!item.enabled());
    }
};

// applicationFilePath() needs an application object, but no display.
QTEST_GUILESS_MAIN(LoginItemTest)
#include "tst_login_item.moc"
