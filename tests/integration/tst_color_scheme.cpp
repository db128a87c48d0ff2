// The desktop's light or dark preference read from the settings portal, and the application's
// palette following it live. A stand-in portal owns the portal's name on the private session bus.

#include "BusOrder.h"
#include "platform/linux/PortalColorScheme.h"
#include "ui/ColorSchemePalette.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
// Group and key together name the setting; either one alone also occurs with other settings.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// QPalette works out the remaining roles from this one button colour and uses it for the window
// too. Black text on 0xf0 is 240 steps of lightness apart, well over the 128 that
// paletteForPreference asks for.
QPalette lightPalette()
{
    QPalette palette(QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

// The dark counterpart: white text at 255 on a window at 0x30, which is 48, leaves a distance of
// 207.
QPalette darkPalette()
{
    QPalette palette(QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

} // namespace

// The settings portal as Debian 12's xdg-desktop-portal serves it: Read answers the value
// wrapped in two variants, changes come as SettingChanged.
class PortalStandIn final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // A connection of its own, apart from the sessionBus() the scheme uses, so calls and signals
    // really cross the bus as between two processes.
    explicit PortalStandIn(uint scheme)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal")))
        , m_scheme(scheme)
    {}

    // The name is given up and the connection closed, so a later case starts without a portal or
    // can connect as "portal" again.
    ~PortalStandIn() override
    {
        m_bus.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    // The object is registered before the name, so whoever sees the name appear finds something to
    // call. False means one of the two failed. Only scriptable slots are exported, which here is
    // Read alone.
    bool start()
    {
        return m_bus.registerObject(portalPath, this, QDBusConnection::ExportScriptableSlots)
            && m_bus.registerService(portalService);
    }

    void change(const QString &group, const QString &key, const QVariant &value)
    {
        // Kept in step with the signal, so a later Read gives the value just announced. Other
        // settings are announced but not stored.
        if (group == appearance && key == colorScheme)
            m_scheme = value.toUInt();
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        // One variant around the value here, two in the answer of Read. The scheme has to
        // understand both.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public Q_SLOTS:
    // Callers pass only group and key. QtDBus fills in the message itself, which is needed to
    // address an error reply to the caller.
    Q_SCRIPTABLE QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message)
    {
        if (group != appearance || key != colorScheme) {
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                QStringLiteral("Requested setting not found")));
            return {};
        }
        // For scheme 1 the caller gets a variant holding a variant holding the unsigned number 1.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme)));
    }

private:
    QDBusConnection m_bus;
    // Unsigned on purpose: the same number sent as a signed one is read as no preference, as
    // valuesOfTheSetting shows.
    uint m_scheme;
};

class ColorSchemeTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First of all cases: a change is followed in a process where nothing has used the portal's
    // value type before the scheme is made, as in the app at start-up.
    void changesFollowedFromTheStart()
    {
        // Set before the follower is made, so it starts from a known light palette and not from
        // what an earlier case left.
        QGuiApplication::setPalette(lightPalette());
        PortalColorScheme scheme(QDBusConnection::sessionBus());
        const ColorSchemePalette follower(&scheme);
        // Started after the scheme and with 0, so the dark value can reach the scheme only through
        // the signal sent below.
        PortalStandIn portal(0);
        QVERIFY(portal.start());
        // Signals are matched to the portal's name once the bus has told us its new owner.
        QVERIFY(heardAllFrom(QStringLiteral("org.freedesktop.DBus")));
        portal.change(appearance, colorScheme, 1u);
        // QTRY_COMPARE runs the event loop while it waits; without that, the signal would not be
        // delivered.
        QTRY_COMPARE(scheme.preference(), ColorScheme::Preference::Dark);
        QVERIFY(ColorSchemePalette::isDark(QGuiApplication::palette()));
    }

    void valuesOfTheSetting_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColorScheme::Preference>("preference");
        // Adds one variant layer per call, so nested calls give the depths seen on the bus.
        const auto wrapped = [](const QVariant &value) { return QVariant::fromValue(QDBusVariant(value)); };
        QTest::newRow("no preference") << wrapped(0u) << ColorScheme::Preference::None;
        QTest::newRow("dark") << wrapped(1u) << ColorScheme::Preference::Dark;
        QTest::newRow("light") << wrapped(2u) << ColorScheme::Preference::Light;
        QTest::newRow("dark, in the two variants of Read") << wrapped(wrapped(1u)) << ColorScheme::Preference::Dark;
        // Accepted without a variant around it as well.
        QTest::newRow("bare") << QVariant(2u) << ColorScheme::Preference::Light;
        // Values beyond 2 count as no preference, so one added to the setting later does no harm.
        QTest::newRow("a value not yet defined") << wrapped(3u) << ColorScheme::Preference::None;
        QTest::newRow("a text") << wrapped(QStringLiteral("1")) << ColorScheme::Preference::None;
        // The type counts and not just the number: a signed 1 is not dark, and neither is the text
        // "1" above.
        QTest::newRow("a signed number") << wrapped(1) << ColorScheme::Preference::None;
        // Two layers, as Read sends them, are the most that is unwrapped.
        QTest::newRow("three variants deep") << wrapped(wrapped(wrapped(1u))) << ColorScheme::Preference::None;
    }

    void valuesOfTheSetting()
    {
        QFETCH(QVariant, value);
        QFETCH(ColorScheme::Preference, preference);
        QCOMPARE(PortalColorScheme::fromValue(value), preference);
    }

    void paletteForPreference_data()
    {
        QTest::addColumn<QPalette>("desktop");
        QTest::addColumn<ColorScheme::Preference>("preference");
        QTest::addColumn<bool>("dark");
        // True when the desktop has no preference to meet or already fits it: its palette must
        // then come back unchanged. Only the two rows where desktop and preference disagree expect
        // another one.
        QTest::addColumn<bool>("desktopKept");
        QTest::newRow("light desktop, no preference")
            << lightPalette() << ColorScheme::Preference::None << false << true;
        QTest::newRow("dark desktop, no preference") << darkPalette() << ColorScheme::Preference::None << true << true;
        QTest::newRow("light desktop, dark preferred")
            << lightPalette() << ColorScheme::Preference::Dark << true << false;
        QTest::newRow("dark desktop, dark preferred") << darkPalette() << ColorScheme::Preference::Dark << true << true;
        QTest::newRow("dark desktop, light preferred")
            << darkPalette() << ColorScheme::Preference::Light << false << false;
        QTest::newRow("light desktop, light preferred")
            << lightPalette() << ColorScheme::Preference::Light << false << true;
    }

    void paletteForPreference()
    {
        QFETCH(QPalette, desktop);
        QFETCH(ColorScheme::Preference, preference);
        QFETCH(bool, dark);
        QFETCH(bool, desktopKept);
        // Worked out from its two arguments, so neither a bus nor the application's palette plays
        // a part here.
        const QPalette palette = ColorSchemePalette::paletteFor(preference, desktop);
        QCOMPARE(ColorSchemePalette::isDark(palette), dark);
        QCOMPARE(palette == desktop, desktopKept);
        // Whatever the palette, text stays readable on its window and its base.
        for (const auto &[text, background] :
             {std::pair{QPalette::WindowText, QPalette::Window}, std::pair{QPalette::Text, QPalette::Base},
              std::pair{QPalette::ButtonText, QPalette::Button}})
            QVERIFY(std::abs(palette.color(text).lightness() - palette.color(background).lightness()) > 128);
    }

    // The portal's answer at start, then every change, reach the application's palette.
    void paletteFollowsThePortal()
    {
        QGuiApplication::setPalette(lightPalette());
        // Already running with 1 when the scheme is made, and no change is sent, so the first Dark
        // can come only from Read.
        PortalStandIn portal(1);
        QVERIFY(portal.start());

        PortalColorScheme scheme(QDBusConnection::sessionBus());
        // Declared after the scheme it points to, and therefore destroyed before it.
        const ColorSchemePalette follower(&scheme);
        QTRY_COMPARE(scheme.preference(), ColorScheme::Preference::Dark);
        QVERIFY(ColorSchemePalette::isDark(QGuiApplication::palette()));

        // Attached only once Dark has arrived, so the count below starts from there.
        QSignalSpy changed(&scheme, &ColorScheme::preferenceChanged);
        // This signal has the right key in another group, and the next one the right group with
        // another key. Neither is the setting. The bus keeps one sender's messages in order, so
        // both arrive before the real change.
        portal.change(QStringLiteral("org.gnome.desktop.interface"), colorScheme, 2u);
        portal.change(appearance, QStringLiteral("accent-color"), 2u);
        portal.change(appearance, colorScheme, 2u);
        QTRY_COMPARE(scheme.preference(), ColorScheme::Preference::Light);
        // Three signals were sent, but the preference changed just once.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!ColorSchemePalette::isDark(QGuiApplication::palette()));

        portal.change(appearance, colorScheme, 1u);
        QTRY_VERIFY(ColorSchemePalette::isDark(QGuiApplication::palette()));
        // Without a preference the desktop's own palette is back.
        portal.change(appearance, colorScheme, 0u);
        // The follower must have kept the desktop's palette through the dark and light ones, or
        // there would be nothing to return to. One role is compared, since the window's colour
        // tells the two apart.
        QTRY_COMPARE(QGuiApplication::palette().color(QPalette::Window), lightPalette().color(QPalette::Window));
    }

    // Most desktops run no portal: the desktop's palette stays, and nothing waits for one.
    void withoutAPortalThePaletteStays()
    {
        QGuiApplication::setPalette(lightPalette());
        PortalColorScheme scheme(QDBusConnection::sessionBus());
        const ColorSchemePalette follower(&scheme);
        // Attached before the event loop runs again, so a change coming from the unanswered
        // question would be counted.
        QSignalSpy changed(&scheme, &ColorScheme::preferenceChanged);
        // The bus answers the scheme's question for the missing portal before our ping.
        QVERIFY(heardAllFrom(QStringLiteral("org.freedesktop.DBus")));
        // Handles whatever is still queued, so the checks below don't pass merely because an event
        // was waiting.
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), 0);
        QCOMPARE(scheme.preference(), ColorScheme::Preference::None);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), lightPalette().color(QPalette::Window));
    }
};

// The palette belongs to QGuiApplication, so this test needs the main function that creates a GUI
// application.
QTEST_MAIN(ColorSchemeTest)
#include "tst_color_scheme.moc"
