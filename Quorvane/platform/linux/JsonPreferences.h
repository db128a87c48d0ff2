#pragma once

#include "platform/Preferences.h"

#include <QSettings>

// Preferences in $XDG_CONFIG_HOME/Quorvane/Quorvane.json. JSON keeps the kind of each value
// across restarts, which an INI file would flatten to text: an integer stays an integer, a
// boolean a boolean, a point in time a point in time. Every change is written at once.
class JsonPreferences final : public Preferences
{
public:
    JsonPreferences();

    [[nodiscard]] QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;

private:
    QSettings m_settings;
};
