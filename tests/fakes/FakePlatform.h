#pragma once

#include "AutoConsentBrowser.h"
#include "config/Configuration.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxDesktopShell.h"
#include "platform/linux/NetworkHttp.h"

#include <QHash>
#include <QList>
#include <QTemporaryDir>

// In-memory stand-ins for the platform seams, for tests that drive the store directly.

// Reads throw KeychainError while `locked`, as a locked keyring's do.
class MemoryKeychain final : public Keychain
{
public:
    std::optional<QString> get(const QString &key) const override;
    bool set(const QString &value, const QString &key) override
    {
        m_items.insert(key, value);
        return true;
    }
    void remove(const QString &key) override { m_items.remove(key); }

    bool locked = false;

private:
    QHash<QString, QString> m_items;
};

class MemoryPreferences final : public Preferences
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(key, value); }

private:
    QHash<QString, QVariant> m_values;
};

// A bundle in a temporary directory; `writeResource` puts a file into it.
class TemporaryBundle final : public Bundle
{
public:
    void writeResource(const QString &name, const QByteArray &content);
    QString resourcePath(const QString &name) const override;
    QString identifier() const override { return QStringLiteral("app.quorvane.Quorvane"); }
    QString version() const override { return QStringLiteral("1.0.0"); }
    QString location() const override { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

class RecordingNotifications final : public NotificationCenter
{
public:
    void requestAuthorization() override { ++authorizationRequests; }
    void post(const Notification &notification) override { posted.append(notification); }

    int authorizationRequests = 0;
    QList<Notification> posted;
};

class RecordingWorkspace final : public Workspace
{
public:
    void open(const QUrl &address) override { opened.append(address); }

    QList<QUrl> opened;
};

class FakeLoginItem final : public LoginItem
{
public:
    bool enabled() const override { return m_enabled; }
    std::optional<QString> setEnabled(bool on) override;

    bool m_enabled = false;
    std::optional<QString> failure; // returned by the next setEnabled, which then changes nothing
    bool holdForApproval = false; // registration succeeds but stays disabled
};

// The desktop's own shell on the test's display and private bus, which tests steer where the
// desktop can't be made to and which tells what the panel asked of it.
class FakeDesktopShell final : public DesktopShell
{
public:
    Facts describe(const QUrl &service) const override { return m_desktop.describe(service); }
    std::unique_ptr<ColorScheme> colorScheme() override { return m_desktop.colorScheme(); }
    std::unique_ptr<SingleInstance> singleInstance() override { return m_desktop.singleInstance(); }
    std::unique_ptr<RunningInstance> runningInstance() override { return m_desktop.runningInstance(); }
    std::unique_ptr<SystemTray> tray() override { return m_desktop.tray(); }
    void introduceToDesktop() override { m_desktop.introduceToDesktop(); }
    void keepOffTaskbar(QWindow &window) override;
    void floatAsDialog(QWindow &window) override { m_desktop.floatAsDialog(window); }
    bool popUpMenusFreely() const override { return menusPopUpFreely; }
    void trimHeap() override
    {
        ++trims;
        m_desktop.trimHeap();
    }

    bool menusPopUpFreely = true; // as on X11, where the tests' display is
    QList<bool> hinted; // for each time a window was kept off the taskbar: whether it showed then
    int trims = 0;

private:
    LinuxDesktopShell m_desktop;
};

// A platform of fakes whose clock tests can move. HTTP is the real client, for the demo service,
// and the shell mostly the desktop's own.
struct FakePlatform
{
    FakePlatform();
    [[nodiscard]] Platform platform() const;
    // The configuration the bundle's config.json gives.
    [[nodiscard]] Configuration configuration() const { return Configuration::read(*bundle); }

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<KeychainWatch> keychainWatch = std::make_shared<KeychainWatch>();
    std::shared_ptr<NetworkHttp> http = std::make_shared<NetworkHttp>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<TemporaryBundle> bundle = std::make_shared<TemporaryBundle>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<AutoConsentBrowser> browser = std::make_shared<AutoConsentBrowser>();
    std::shared_ptr<FakeDesktopShell> shell = std::make_shared<FakeDesktopShell>();
    std::shared_ptr<QDateTime> clock;
};
