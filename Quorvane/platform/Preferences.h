#pragma once

#include <QString>
#include <QVariant>

// The user's standard per-user preferences. Values keep their type: an integer stored is read
// back as an integer, a text as a text.
class Preferences
{
public:
    virtual ~Preferences() = default;
    // An invalid QVariant when the key holds nothing.
    [[nodiscard]] virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
};
