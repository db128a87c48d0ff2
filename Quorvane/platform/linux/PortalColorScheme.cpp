#include "platform/linux/PortalColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// A portal that doesn't answer soon leaves the palette alone.
constexpr int readTimeoutMs = 5'000;

} // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection &bus, QObject *parent)
    : ColorScheme(parent)
    , m_bus(bus)
{
    // The bus finds the slot's argument types by name: without this, the match for
    // SettingChanged is silently never added in a process that has not used the type yet.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    readInitial();
}

ColorScheme::Preference PortalColorScheme::fromValue(const QVariant &value)
{
    QVariant inner = value;
    // Read answers v(v(u)); ReadOne and SettingChanged v(u). Two levels are all there is.
    for (int depth = 0; depth < 2 && inner.canConvert<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    if (inner.typeId() != QMetaType::UInt)
        return Preference::None;
    switch (inner.toUInt()) {
    case 1:
        return Preference::Dark;
    case 2:
        return Preference::Light;
    default:
        return Preference::None;
    }
}

QCoro::Task<> PortalColorScheme::readInitial()
{
    // Read rather than ReadOne: the portals of Debian 12 have only the older method.
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    const QPointer<PortalColorScheme> self(this);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, readTimeoutMs);
    if (!self || m_changed || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return;
    setPreference(fromValue(reply.arguments().first()));
}

void PortalColorScheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    m_changed = true;
    setPreference(fromValue(QVariant::fromValue(value)));
}

void PortalColorScheme::setPreference(Preference preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
    Q_EMIT preferenceChanged();
}
