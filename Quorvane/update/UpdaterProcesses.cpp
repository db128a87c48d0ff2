/*
 * Starts the programs an update needs and waits for them on the calling thread. The byte-array run
 * wraps its input as a source and hands it to the other overload, which feeds a tool, collects its
 * merged output and throws UpdateError on a failed exit. That run has no time limit, while
 * checkStarts gives a trial start of the new bundle 10 seconds. relaunch waits for nothing: it
 * leaves a shell behind and asks the app to quit.
 */
#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTextBoundaryFinder>
#include <utility>

namespace {

// The first `count` user-perceived characters: an accented letter or a flag counts once.
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count && end >= 0 && end < text.size(); ++i)
        end = graphemes.toNextBoundary();
    return end < 0 ? text : text.left(end);
}

} // namespace

QString Updater::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    // The first call hands over the whole input, the second an empty array, which ends the feeding
    // loop.
    bool given = false;
    return run(program, arguments, [&] { return std::exchange(given, true) ? QByteArray() : input; });
}

QString Updater::run(const QString &program, const QStringList &arguments, const std::function<QByteArray()> &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(-1))
        throw UpdateError(process.errorString());

    // While the input is written the output is read as well: a tool that fills the pipe waits for
    // us to read it. A tool that stops reading has ended; its exit says why.
    QByteArray output;
    try {
        for (QByteArray piece = input(); !piece.isEmpty() && process.state() == QProcess::Running; piece = input()) {
            process.write(piece);
            // Waiting until the piece is written keeps one piece at a time in memory, however long
            // the input is.
            while (process.bytesToWrite() > 0 && process.waitForBytesWritten(-1))
                output += process.readAll();
        }
    } catch (...) {
        // Killed rather than left to see its input end, which the tool could take for the complete
        // data.
        process.kill();
        process.waitForFinished(-1);
        throw;
    }
    // A tool that reads to the end of its input would otherwise never finish, nor would the
    // unlimited waits below.
    process.closeWriteChannel();
    while (process.waitForReadyRead(-1))
        output += process.readAll();
    process.waitForFinished(-1);
    output += process.readAll();

    const QString text = QString::fromUtf8(output);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UpdateError(QFileInfo(program).fileName() + QStringLiteral(" failed: ") + firstCharacters(text, 200));
    return text;
}

void Updater::checkStarts(const QString &bundlePath, const QString &version, const QString &workingDirectory)
{
    constexpr qsizetype maxAnswerBytes = 4096;
    const auto refuse = [](const QString &why) {
        throw UpdateError(QStringLiteral("The update doesn't run on this computer, so it wasn't installed: ") + why);
    };

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Starts out empty, so the app's own variables don't reach the trial; --version has to answer
    // with these three alone.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("HOME"), workingDirectory);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(bundlePath + QStringLiteral("/bin/quorvane"), {QStringLiteral("--version")});
    if (!process.waitForStarted(-1))
        refuse(process.errorString());

    // The answer is short; whatever comes past it is read and dropped.
    QByteArray output;
    // One deadline for the whole trial: output that trickles in doesn't extend it. After 3 seconds
    // the next wait lasts at most 7000 ms.
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (process.state() == QProcess::Running && !deadline.hasExpired()) {
        process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        // With 4000 bytes held and 500 read, 96 are kept.
        output += process.readAll().left(std::max<qsizetype>(maxAnswerBytes - output.size(), 0));
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        refuse(QStringLiteral("it gave no answer within 10 seconds"));
    }
    output += process.readAll().left(std::max<qsizetype>(maxAnswerBytes - output.size(), 0));

    // The match is exact: for version 1.2.0 only "quorvane 1.2.0" and a newline pass. Error output
    // is merged in, so an extra warning refuses the update too.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && output == "quorvane " + version.toUtf8() + '\n')
        return;
    const QString firstLine = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    refuse(firstLine.isEmpty() ? QStringLiteral("it gave no answer") : firstCharacters(firstLine, 200));
}

void Updater::relaunch(const QString &bundlePath)
{
    // Signal 0 only tests whether the process exists. The path travels as $0, not inside the
    // script, so the shell doesn't interpret spaces or quotes in it.
    const QString script = QStringLiteral("while /bin/kill -0 ") + QString::number(QCoreApplication::applicationPid())
        + QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done; ") + QStringLiteral(R"("$0/bin/quorvane")");
    // A shell that cannot start changes nothing: the user starts the new version by hand.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, bundlePath});
    QCoreApplication::quit();
}
