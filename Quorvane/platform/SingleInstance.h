#pragma once

#include <QObject>

// The one tray application of the user's session. The first launch claims the place; a later
// one asks it to show its panel and ends, so the tray never holds two icons.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // True when this process is now the tray application. False when another one already is:
    // it has been asked to show its panel.
    [[nodiscard]] virtual bool claim() = 0;

Q_SIGNALS:
    // A later launch asked to see the panel.
    void showPanelRequested();
};
