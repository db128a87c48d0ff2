#pragma once

#include <QObject>

// The user's choice between a light and a dark appearance, as the desktop publishes it. Many
// desktops say nothing; then the look follows the desktop's palette alone.
class ColorScheme : public QObject
{
    Q_OBJECT

public:
    enum class Preference { None, Dark, Light };

    using QObject::QObject;
    [[nodiscard]] virtual Preference preference() const = 0;

Q_SIGNALS:
    void preferenceChanged();
};
