#pragma once

#include "platform/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <qcoro/qcorotask.h>

// The appearance setting of the desktop portal: `color-scheme` in the `org.freedesktop.appearance`
// namespace of org.freedesktop.portal.Settings (0 no preference, 1 dark, 2 light). It is read
// once without blocking the start and then followed through SettingChanged. Without a portal,
// or with a value it doesn't know, there is no preference.
class PortalColorScheme final : public ColorScheme
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalColorScheme)

public:
    explicit PortalColorScheme(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    [[nodiscard]] Preference preference() const override { return m_preference; }

    // The preference a `color-scheme` value stands for, unwrapping the variants the portal's
    // older Read method nests it in.
    [[nodiscard]] static Preference fromValue(const QVariant &value);

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QCoro::Task<> readInitial();
    void setPreference(Preference preference);

    QDBusConnection m_bus;
    Preference m_preference = Preference::None;
    // A change that arrives while the first read is under way is newer than its answer.
    bool m_changed = false;
};
