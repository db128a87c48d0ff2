#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <optional>

// A quorvane tray app started as a child of the test and ended with it.
class TrayApp final
{
    Q_DISABLE_COPY_MOVE(TrayApp)

public:
    explicit TrayApp(const QString &binary = QStringLiteral(QUORVANE_BINARY));
    ~TrayApp();

    // Waits until it holds the session's name.
    [[nodiscard]] bool started() const;
    // Launches the binary a second time, which asks this one for its panel and exits: what the
    // second launch printed when it ended with 0, nothing when it failed.
    [[nodiscard]] std::optional<QByteArray> askForPanel() const;
    // Whether a connection to the session bus is one of this process's.
    [[nodiscard]] bool owns(const QString &connection) const;

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

private:
    QString m_binary;
    QProcess m_process;
};
