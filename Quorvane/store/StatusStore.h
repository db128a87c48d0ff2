#pragma once

#include "auth/Auth.h"
#include "config/Configuration.h"
#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "platform/Platform.h"
#include "store/IncidentChanges.h"
#include "store/ServiceClient.h"
#include "update/Updater.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// The one observable object at the centre of Quorvane: the configuration, the sign-in holder,
// the updater and everything the tray item and the panel show. Construction performs the whole
// start-up from the configuration and platform it is given: Auth, Updater, preferences, sign-in
// state, notifications, sleep and wake, and the first refresh (started from the event loop, not
// awaited). All on the main thread.
class StatusStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusStore)

public:
    StatusStore(Configuration configuration, Platform platform, QObject *parent = nullptr);
    ~StatusStore() override;

    // Published state.
    [[nodiscard]] const std::optional<StatusResponse> &status() const { return m_status; }
    [[nodiscard]] const std::optional<MeResponse> &me() const { return m_me; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    // Kept by Auth; never signed in without a configuration.
    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QDateTime> &lastFetch() const { return m_lastFetch; }
    [[nodiscard]] Severity notifyFloor() const { return m_notifyFloor; }
    [[nodiscard]] bool notifyResolved() const { return m_notifyResolved; }
    [[nodiscard]] bool launchAtLogin() const { return m_launchAtLogin; }

    // Preferences, written through at once.
    void setNotifyFloor(Severity floor);
    void setNotifyResolved(bool on);

    // Plain state.
    [[nodiscard]] const std::optional<AppConfig> &config() const { return m_config; }
    [[nodiscard]] bool configured() const { return m_config.has_value(); }
    [[nodiscard]] Auth *auth() const { return m_auth; }
    [[nodiscard]] Updater *updater() const { return m_updater; }
    [[nodiscard]] qint64 failures() const { return m_failures; }
    [[nodiscard]] bool asleep() const { return m_asleep; }
    [[nodiscard]] const std::optional<QDateTime> &lastMe() const { return m_lastMe; }
    [[nodiscard]] const std::optional<KnownIncidents> &known() const { return m_known; }
    // The armed poll timer's delay, or nothing when no poll is armed.
    [[nodiscard]] std::optional<qint64> armedDelayMs() const;
    // Time left until the armed poll, or nothing when no poll is armed.
    [[nodiscard]] std::optional<qint64> nextPollInMs() const
    {
        return m_timer.isActive() ? std::optional<qint64>(m_timer.remainingTime()) : std::nullopt;
    }

    // Summaries of the last status document.
    [[nodiscard]] QList<Provider> monitored() const;
    [[nodiscard]] QList<Provider> withIncidents() const;
    [[nodiscard]] std::optional<Severity> worst() const;
    [[nodiscard]] qint64 openCount() const;
    [[nodiscard]] QString menuBarSymbol() const;

    // Completes once the stored sign-in has been read, so that `signedIn` tells.
    QCoro::Task<> ready();
    // Completes once, besides, the start-up refresh of a stored sign-in has ended, so that what
    // the store holds is this session's.
    QCoro::Task<> startedUp();
    // One poll of the service; never fails, every failure ends in the published state.
    QCoro::Task<> refresh();
    // Starts a refresh when signed in, idle and the last success is over 120 s old.
    void refreshIfStale();

    QCoro::Task<> signIn();
    // Ends every sign-in still waiting for the browser as cancelled, so none leaves an error.
    void cancelSignIn();
    void signOut();
    void open(const QString &address);
    void openPortal();
    void setLaunchAtLogin(bool on);
    void sendTestNotification();

    // Only http and https addresses with a host, and mailto addresses.
    [[nodiscard]] static std::optional<QUrl> safeURL(const std::optional<QString> &text);

Q_SIGNALS:
    void statusChanged();
    void meChanged();
    void errorChanged();
    void signedInChanged();
    void busyChanged();
    void lastFetchChanged();
    void notifyFloorChanged();
    void notifyResolvedChanged();
    void launchAtLoginChanged();
    // A refresh that got past its first check has ended.
    void refreshed();

private:
    void notifyChanges(const QList<ActiveIncident> &incidents);
    void scheduleNext();
    void willSleep();
    void didWake();
    void notificationClicked(const QVariantMap &userInfo);
    QCoro::Task<> keychainItemsRemoved();
    [[nodiscard]] QDateTime now() const { return m_platform.now(); }

    void setStatus(std::optional<StatusResponse> status);
    void setMe(std::optional<MeResponse> me);
    void setError(std::optional<QString> error);
    void setBusy(bool busy);
    void setLastFetch(std::optional<QDateTime> lastFetch);
    void setLaunchAtLoginState(bool on);

    Platform m_platform;
    ServiceClient m_client;
    std::optional<StatusResponse> m_status;
    std::optional<MeResponse> m_me;
    std::optional<QString> m_error;
    bool m_busy = false;
    std::optional<QDateTime> m_lastFetch;
    Severity m_notifyFloor = Severity::major;
    bool m_notifyResolved = true;
    bool m_launchAtLogin = false;

    std::optional<AppConfig> m_config;
    Updater *m_updater = nullptr;
    Auth *m_auth = nullptr;
    QTimer m_timer;
    std::optional<KnownIncidents> m_known;
    qint64 m_failures = 0;
    bool m_asleep = false;
    std::optional<QDateTime> m_lastMe;
    // Refreshes are numbered as they start. A success publishes unless a newer one did; a
    // failure, unless any newer outcome was published. A sign-out raises both past every
    // refresh in flight.
    quint64 m_refreshesStarted = 0;
    quint64 m_newestSuccess = 0;
    quint64 m_newestOutcome = 0;
};
