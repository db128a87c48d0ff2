#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Run with this variable set, the test binary plays the application that relaunches: it calls
// relaunch() from its event loop and ends as the application object lets it.
const char relaunchVariable[] = "QUORVANE_TEST_RELAUNCH";

QString failureOf(const QString &program, const QStringList &arguments)
{
    try {
        Updater::run(program, arguments);
    } catch (const UpdateError &error) {
        return error.message();
    }
    return {};
}

void writeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// The tools of the install run as real child processes, with their output merged and bounded in
// what a failure shows; the relaunch waits for the old process and starts the new bundle.
class ProcessRunnerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void output()
    {
        QCOMPARE(
            Updater::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")}),
            QStringLiteral("out\nerr\n"));
        // Arguments reach the tool as they are: no shell splits or expands them.
        QCOMPARE(Updater::run(QStringLiteral("/bin/echo"), {QStringLiteral("a b"), QStringLiteral("$HOME;*")}),
                 QStringLiteral("a b $HOME;*\n"));
        // Far more than a pipe holds, on both streams: the tool is never left waiting for us.
        const QString big = Updater::run(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"),
                                          QStringLiteral("head -c 300000 /dev/zero | tr '\\0' o; "
                                                         "head -c 300000 /dev/zero | tr '\\0' e >&2")});
        QCOMPARE(big.size(), 600000);
        QCOMPARE(big.count(QLatin1Char('o')), 300000);
        // Standard input is what the caller gives, then its end.
        QCOMPARE(Updater::run(QStringLiteral("/bin/cat"), {}, QByteArray(200000, 'i')),
                 QString(200000, QLatin1Char('i')));
        QCOMPARE(Updater::run(QStringLiteral("/bin/cat"), {}), QString());
    }

    // Input written piece by piece as it is made: all of it reaches the tool; a tool that stops
    // reading ends the writing; an input that fails stops the tool and passes its error on.
    void inputInPieces()
    {
        int pieces = 0;
        const auto fiveMegabytes = [&] { return ++pieces <= 50 ? QByteArray(100000, 'x') : QByteArray(); };
        QCOMPARE(Updater::run(QStringLiteral("/usr/bin/wc"), {QStringLiteral("-c")}, fiveMegabytes).trimmed(),
                 QStringLiteral("5000000"));

        pieces = 0;
        const auto endless = [&] { return ++pieces <= 100000 ? QByteArray(65536, 'y') : QByteArray(); };
        QCOMPARE(Updater::run(QStringLiteral("/usr/bin/head"), {QStringLiteral("-c"), QStringLiteral("3")}, endless),
                 QStringLiteral("yyy"));
        QVERIFY(pieces < 100000);

        QString caught;
        try {
            Updater::run(QStringLiteral("/bin/sleep"), {QStringLiteral("600")},
                         []() -> QByteArray { throw UpdateError(QStringLiteral("the archive broke off")); });
        } catch (const UpdateError &error) {
            caught = error.message();
        }
        QCOMPARE(caught, QStringLiteral("the archive broke off"));
    }

    void invalidUtf8()
    {
        QCOMPARE(Updater::run(QStringLiteral("/usr/bin/printf"), {QStringLiteral("ok \\377\\376 \\303")}),
                 QStringLiteral("ok \uFFFD\uFFFD \uFFFD"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("failure");

        const QString sh = QStringLiteral("/bin/sh");
        QTest::newRow("silent failure") << sh << "exit 3"
                                        << "sh failed: ";
        QTest::newRow("short message") << sh << "echo 'no space left' >&2; exit 1"
                                       << "sh failed: no space left\n";
        QTest::newRow("cut after 200 characters") << sh << "head -c 250 /dev/zero | tr '\\0' x; exit 1"
                                                  << "sh failed: " + QString(200, QLatin1Char('x'));
        // "é" as e + combining acute (3 bytes, 2 code units) and a flag (8 bytes, 4 code units)
        // are one character each.
        const QString accent = QStringLiteral("e\u0301");
        const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
        QString accents;
        for (int i = 0; i < 199; ++i)
            accents += accent;
        QTest::newRow("characters, not bytes")
            << sh << QStringLiteral("i=0; while [ $i -lt 250 ]; do printf 'e\\314\\201'; i=$((i+1)); done; exit 1")
            << "sh failed: " + accents + accent;
        QTest::newRow("a flag counts once")
            << sh
            << QStringLiteral("i=0; while [ $i -lt 199 ]; do printf x; i=$((i+1)); done; "
                              "printf '\\360\\237\\207\\253\\360\\237\\207\\267tail'; exit 1")
            << "sh failed: " + QString(199, QLatin1Char('x')) + flag;
        QTest::newRow("ended by a signal") << sh << "echo dying; kill -KILL $$"
                                           << "sh failed: dying\n";
    }

    void failures()
    {
        QFETCH(QString, program);
        QFETCH(QString, script);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(program, {QStringLiteral("-c"), script}), failure);
    }

    void launchFailure()
    {
        const QString missing = failureOf(QStringLiteral("/nonexistent/tar"), {});
        QVERIFY(!missing.isEmpty());
        QVERIFY(!missing.startsWith(QLatin1String("tar failed")));
        QVERIFY(!missing.contains(QLatin1Char('\n')));
    }

    // A bundle whose path holds spaces, quotes and shell syntax starts once this process is gone.
    void relaunch()
    {
        QTemporaryDir root;
        const QString bundle = root.filePath(QStringLiteral("it's a \"test\" $(touch pwned) `x`; Quorvane.app"));
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/bin")));
        const QString marker = root.filePath(QStringLiteral("started"));
        const QString oldPidFile = root.filePath(QStringLiteral("old-pid"));
        // The new bundle's program writes whether the old process was still there when it started.
        writeExecutable(bundle + QStringLiteral("/bin/quorvane"),
                        "#!/bin/sh\nif kill -0 $(cat '" + QFile::encodeName(oldPidFile)
                            + "') 2>/dev/null; then "
                              "echo early; else echo after; fi > '"
                            + QFile::encodeName(marker) + "'\n");

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(relaunchVariable), bundle);
        app.setProcessEnvironment(environment);
        app.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(app.waitForStarted());
        QFile pidFile(oldPidFile);
        QVERIFY(pidFile.open(QIODevice::WriteOnly));
        pidFile.write(QByteArray::number(app.processId()));
        pidFile.close();
        QVERIFY(app.waitForFinished(10'000));
        QCOMPARE(app.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10'000);
        QFile result(marker);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("after\n"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("pwned"))));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const QByteArray bundle = qgetenv(relaunchVariable); !bundle.isEmpty()) {
        // Linger a moment so the test has written our pid before the shell starts polling it.
        QTimer::singleShot(500, [bundle] { Updater::relaunch(QString::fromLocal8Bit(bundle)); });
        return QCoreApplication::exec();
    }
    ProcessRunnerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_process_runner.moc"
