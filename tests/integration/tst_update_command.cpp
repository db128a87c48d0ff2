/*
 * Runs the installed program as a child process and judges it by its exit code and its two output
 * streams. The bundle, laid out once in a temporary folder, and the demo service are shared by all
 * tests here, while the service's state is reset before each one. A test of the update command
 * first tells the service which downloads to offer, then starts the program, whose config.json
 * points at that service.
 */
#include "DemoService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the program left behind. Both streams are decoded as UTF-8, which the rows with
// characters beyond ASCII depend on.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// `quorvane update` from a bundle laid out by `cmake --install`, against the demo service.
class UpdateCommandTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QProcess install;
        install.start(
            QStringLiteral("cmake"),
            {QStringLiteral("--install"), QStringLiteral(QUORVANE_BUILD_DIR), QStringLiteral("--prefix"), m_bundle});
        QVERIFY(install.waitForFinished(60'000));
        QCOMPARE(install.exitCode(), 0);
        // Written after the install, which has to create the folder first: QFile makes no
        // directories. WriteOnly also empties a config the install may have put there. The
        // destructor flushes the file at the end of this function, before a test starts the
        // program.
        QFile config(m_bundle + QStringLiteral("/share/quorvane/config.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(m_demo.configJson());
    }

    // Qt Test calls this before each test function and again before each data row, so downloads
    // set by one row don't reach the next.
    void init() { QCOMPARE(m_demo.control(QStringLiteral("reset")), 200); }

    void versionFromTheBundle()
    {
        QCOMPARE(run({QStringLiteral("--version")}).out, QStringLiteral("quorvane 1.0.0\n"));
    }

    void check_data()
    {
        QTest::addColumn<QJsonObject>("downloads");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");

        // The notes carry two leading spaces and a newline at the end; the expected output has
        // neither the spaces nor a blank line after the text.
        const QJsonObject newer{{"version", "1.1.0"}, {"sha256", "00"}, {"url", "x"}, {"notes", "  Faster panel.\n"}};
        QTest::newRow("newer") << QJsonObject{{"linux", newer}} << 0 << "Quorvane 1.1.0 is available\nFaster panel.\n";
        // "1.0" has to count as equal to the program's own 1.0.0, which a comparison of the plain
        // strings would miss. The message names the program's version, not the offered text.
        QTest::newRow("current") << QJsonObject{{"linux",
                                                 QJsonObject{{"version", "1.0"}, {"sha256", "00"}, {"url", "x"}}}}
                                 << 0 << "Quorvane 1.0.0 is the current version.\n";
        // A null entry for this platform means no release, not an error, and the newer one under
        // "mac" must not be reported.
        QTest::newRow("only for the other platform") << QJsonObject{{"mac", newer}, {"linux", QJsonValue::Null}} << 0
                                                     << "Quorvane 1.0.0 is the current version.\n";
        // The version is a number where a string is expected: exit code 1 and nothing on standard
        // output.
        QTest::newRow("undecodable") << QJsonObject{{"linux", QJsonObject{{"version", 2}}}} << 1 << QString();
        // The release's texts reach the terminal without the control sequences that would
        // retitle it, write the clipboard or clear the screen.
        const QJsonObject hostile{{"version", "1.1.0\u001b]0;owned\u0007"},
                                  {"sha256", "00"},
                                  {"url", "x"},
                                  {"notes", "First line\u001b[2J\nSecond \u001b]52;c;cHduZWQ=\u0007line"}};
        // Each control character comes out as its visible picture, the code plus 0x2400: U+001B
        // becomes U+241B and U+0007 becomes U+2407. The newline inside the notes stays, since it
        // only separates lines.
        QTest::newRow("control sequences")
            << QJsonObject{{"linux", hostile}} << 0
            << QStringLiteral("Quorvane 1.1.0\u241b]0;owned\u2407 is available\n"
                              "First line\u241b[2J\nSecond \u241b]52;c;cHduZWQ=\u2407line\n");
    }

    void check()
    {
        QFETCH(QJsonObject, downloads);
        QFETCH(int, exitCode);
        QFETCH(QString, out);

        QCOMPARE(m_demo.control(QStringLiteral("downloads"), downloads), 200);
        const Outcome outcome = run({QStringLiteral("update")});
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.out, out);
        // A failure must explain itself in exactly one line; its wording is left open.
        if (exitCode != 0)
            QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    }

    // The command ends before a notice could be sent, so it leaves the announcement of a new
    // version to the tray app: nothing marks it as announced.
    void leavesTheAnnouncement()
    {
        const QJsonObject newer{{"version", "1.1.0"}, {"sha256", "00"}, {"url", "x"}};
        QCOMPARE(m_demo.control(QStringLiteral("downloads"), QJsonObject{{"linux", newer}}), 200);
        QCOMPARE(run({QStringLiteral("update")}).exitCode, 0);
        QFile preferences(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                          + QStringLiteral("/Quorvane/Quorvane.json"));
        // The program may never have written preferences, which is fine. The else branch tells
        // that case from a file that exists but can't be opened.
        if (preferences.open(QIODevice::ReadOnly))
            QVERIFY(
                !QJsonDocument::fromJson(preferences.readAll()).object().contains(QStringLiteral("updateNotified")));
        else
            QVERIFY(!preferences.exists());
    }

    // A copy without a signing team of its own never writes into its folder.
    void installWithoutTeam()
    {
        QCOMPARE(
            m_demo.control(QStringLiteral("downloads"),
                           QJsonObject{{"linux", QJsonObject{{"version", "1.1.0"}, {"sha256", "00"}, {"url", "x"}}}}),
            200);
        // Hidden entries are listed too, so that a temporary file left beside the bundle's own
        // would show up. Only the top level is compared.
        const QStringList before = QDir(m_bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const Outcome outcome = run({QStringLiteral("update"), QStringLiteral("--install")});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.err.startsWith(QLatin1String("This copy of Quorvane can't replace itself")));
        // The refusal has to come before the archive is fetched, not after.
        QVERIFY(!m_demo.requestPaths().contains(QStringLiteral("/api/download/linux")));
        QCOMPARE(QDir(m_bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }

private:
    // Blocks this thread until the program ends. The service can still answer meanwhile because it
    // is a process of its own.
    Outcome run(const QStringList &arguments)
    {
        QProcess process;
        process.start(m_bundle + QStringLiteral("/bin/quorvane"), arguments);
        process.waitForFinished(60'000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    DemoService m_demo;
    QTemporaryDir m_folder;
    // Must stay below m_folder: members are initialized in the order of declaration, and this one
    // asks m_folder for its path.
    QString m_bundle = m_folder.filePath(QStringLiteral("Quorvane.app"));
};

QTEST_GUILESS_MAIN(UpdateCommandTest)
#include "tst_update_command.moc"
