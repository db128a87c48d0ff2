#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The one tray application of the user's session. The first launch claims the place; a later
// one asks it to show its panel and ends, so the tray never holds two icons. The tray app then
// shares what it shows with the user's other processes (the commands, scripts, shell
// extensions), so that one process polls the service for the user.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // True when this process is now the tray application. False when another one already is:
    // it has been asked to show its panel.
    [[nodiscard]] virtual bool claim() = 0;

    // What the tray app shares, each part asked for at the moment another process asks.
    struct Shared
    {
        std::function<QString()> state; // what `quorvane status --json` prints
        std::function<QString()> diagnostics; // what `quorvane diagnostics` prints
        std::function<QCoro::Task<>()> refresh; // a poll where the data is stale; ends with it
    };
    // Answers the other processes from now on; what they asked before waits for this.
    virtual void share(Shared shared) = 0;
    // Tells the other processes the shared state changed, and to what.
    virtual void announce(const QString &state) = 0;

Q_SIGNALS:
    // A later launch asked to see the panel.
    void showPanelRequested();
};

// The tray application as another process of the same user sees it: its state, its
// diagnostics, a refresh on request. Only the process that holds the tray app's place is heard.
class RunningInstance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // The tray app's state as one JSON document, as `quorvane status --json` prints it; nothing
    // when no tray app runs or it does not answer in time.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> state() = 0;
    // The tray app's diagnostics text; nothing when no tray app answers.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> diagnostics() = 0;
    // Asks the tray app to poll if its data is stale and returns once that poll has ended;
    // false when no tray app answered.
    [[nodiscard]] virtual QCoro::Task<bool> refresh() = 0;

Q_SIGNALS:
    // The tray app's state changed to `state` (a JSON document).
    void stateChanged(const QString &state);
    // A tray app took the place.
    void started();
    // The tray app ended: nobody holds its place now.
    void ended();
};
