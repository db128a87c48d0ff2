/*
 * Runs the given executable as a child process and watches it over the session bus; the
 * constructor does not wait, so started() comes before the other calls.
 */
#include "TrayApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

TrayApp::TrayApp(const QString &binary)
    : m_binary(binary)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(binary, {});
}

TrayApp::~TrayApp()
{
    m_process.terminate();
    m_process.waitForFinished(30'000);
}

bool TrayApp::started() const
{
    // Any process that holds the name satisfies this; owns() compares process ids.
    return QTest::qWaitFor(
        [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("app.quorvane.Quorvane"));
        },
        30'000);
}

std::optional<QByteArray> TrayApp::askForPanel() const
{
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(m_binary, {});
    // The second launch must end by itself with code 0; success without output gives an empty
    // array, not nullopt.
    if (!second.waitForFinished(30'000) || second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
        return std::nullopt;
    return second.readAll();
}

bool TrayApp::owns(const QString &connection) const
{
    return QDBusConnection::sessionBus().interface()->servicePid(connection).value() == m_process.processId();
}
