/*
 * Implements the fakes' longer methods and assembles them into a Platform. That Platform shares
 * its objects with the FakePlatform, so a test can still lock the keychain, set a failure or move
 * the clock after handing it over.
 */
#include "FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QWindow>

std::optional<QString> MemoryKeychain::get(const QString &key) const
{
    if (locked)
        throw KeychainError();
    const auto item = m_items.constFind(key);
    return item == m_items.constEnd() ? std::nullopt : std::optional(*item);
}

void TemporaryBundle::writeResource(const QString &name, const QByteArray &content)
{
    QDir(m_root.path()).mkpath(QStringLiteral("share/quorvane"));
    QFile file(m_root.filePath(QStringLiteral("share/quorvane/") + name));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QString TemporaryBundle::resourcePath(const QString &name) const
{
    const QString path = m_root.filePath(QStringLiteral("share/quorvane/") + name);
    return QFile::exists(path) ? path : QString();
}

std::optional<QString> FakeLoginItem::setEnabled(bool on)
{
    // Returning the failure also clears it, so the call after this one goes through.
    if (failure)
        return std::exchange(failure, std::nullopt);
    // While held for approval, the call reports success though enabled() stays false.
    m_enabled = on && !holdForApproval;
    return std::nullopt;
}

void FakeDesktopShell::keepOffTaskbar(QWindow &window)
{
    // Noted before the real shell acts, so it shows the window as the caller passed it.
    hinted.append(window.isVisible());
    m_desktop.keepOffTaskbar(window);
}

FakePlatform::FakePlatform()
    : clock(std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc()))
{}

Platform FakePlatform::platform() const
{
    Platform platform;
    platform.keychain = keychain;
    platform.keychainWatch = keychainWatch;
    platform.http = http;
    platform.preferences = preferences;
    platform.bundle = bundle;
    platform.notifications = notifications;
    platform.workspace = workspace;
    platform.loginItem = loginItem;
    platform.webAuth = browser;
    platform.shell = shell;
    // Holds the shared pointer, not the time, so each call reads the clock's current value.
    platform.now = [clock = clock] { return *clock; };
    return platform;
}
