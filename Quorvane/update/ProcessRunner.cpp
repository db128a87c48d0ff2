#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTextBoundaryFinder>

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
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(-1))
        throw UpdateError(process.errorString());
    process.write(input);
    process.closeWriteChannel();

    // All the output first, then the exit: a tool that fills the pipe waits for us to read it.
    QByteArray output;
    while (process.waitForReadyRead(-1))
        output += process.readAll();
    process.waitForFinished(-1);
    output += process.readAll();

    const QString text = QString::fromUtf8(output);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UpdateError(QFileInfo(program).fileName() + QStringLiteral(" failed: ") + firstCharacters(text, 200));
    return text;
}

void Updater::relaunch(const QString &bundlePath)
{
    const QString script = QStringLiteral("while /bin/kill -0 ") + QString::number(QCoreApplication::applicationPid())
        + QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done; ") + QStringLiteral(R"("$0/bin/quorvane")");
    // A shell that cannot start changes nothing: the user starts the new version by hand.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, bundlePath});
    QCoreApplication::quit();
}
