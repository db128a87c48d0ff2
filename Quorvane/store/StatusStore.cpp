/*
 * Polls the service while signed in and turns each answer into published state, signals and
 * notifications. A refresh takes a token from Auth, fetches the account document when it is due
 * and then the status document, compares the incidents with those already known, and arms a
 * single-shot timer that starts the next refresh. Refreshes may overlap, so numbered tickets
 * decide whose result counts, and a sign-out uses the same counters to shut out the ones still
 * running. Sleep and sign-out stop the timer; waking starts a refresh at once. Coroutines that
 * touch the store after a wait check first that it still exists.
 */
#include "store/StatusStore.h"

#include "auth/AuthError.h"
#include "platform/UserFacingError.h"
#include "store/IncidentChanges.h"
#include "store/PollSchedule.h"
#include "store/Summaries.h"

#include <QMetaType>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorosignal.h>
#include <utility>

namespace {

// The payload a notification carries until it is clicked. The key must stay the one
// notificationClicked looks up; without an address the map is empty and a click does nothing.
QVariantMap urlInfo(const std::optional<QString> &url)
{
    return url ? QVariantMap{{QStringLiteral("url"), *url}} : QVariantMap();
}

// A random UUID, so two notifications about the same incident still carry different identifiers.
QString newNotificationIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// m_client copies the Http pointer out of m_platform, so m_platform has to stay declared before
// it. The app part of the configuration is moved away here: the body must read m_config, while the
// authority and the missing text are still intact.
StatusStore::StatusStore(Configuration configuration, Platform platform, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_client(m_platform.http)
    , m_config(std::move(configuration.app))
{
    m_launchAtLogin = m_platform.loginItem->enabled();

    if (m_config) {
        m_auth = new Auth(*m_config, configuration.authority, m_platform, this);
        connect(m_auth, &Auth::signedInChanged, this, &StatusStore::signedInChanged);
    }
    m_updater = new Updater(m_config ? std::optional(m_config->baseURL) : std::nullopt, m_platform, this);

    // A stored value counts only if it has the expected type. A missing or mistyped one leaves the
    // member's default, and an integer that stands for no severity falls back to major.
    const QVariant floor = m_platform.preferences->value(QStringLiteral("notifyFloor"));
    if (floor.typeId() == QMetaType::Int || floor.typeId() == QMetaType::LongLong)
        m_notifyFloor = severityFromRaw(floor.toLongLong()).value_or(Severity::major);
    const QVariant resolved = m_platform.preferences->value(QStringLiteral("notifyResolved"));
    if (resolved.typeId() == QMetaType::Bool)
        m_notifyResolved = resolved.toBool();

    // Set without a signal, as nobody can be connected to the store during its construction.
    if (!m_config)
        m_error = configuration.missing;

    if (m_platform.keychainWatch)
        connect(m_platform.keychainWatch.get(), &KeychainWatch::itemsRemoved, this, [this] { keychainItemsRemoved(); });
    connect(m_platform.notifications.get(), &NotificationCenter::clicked, this, &StatusStore::notificationClicked);
    m_platform.notifications->requestAuthorization();
    connect(m_platform.workspace.get(), &Workspace::willSleep, this, &StatusStore::willSleep);
    connect(m_platform.workspace.get(), &Workspace::didWake, this, &StatusStore::didWake);

    // Single-shot because the delay is worked out anew after each refresh. Precise because Qt's
    // default coarse timer may be 5% off, which is 3 s on a 60 s delay.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StatusStore::refresh);

    // The first refresh, once the stored sign-in has been read (until then none is known).
    if (m_auth && !m_auth->loaded())
        connect(m_auth, &Auth::loadedChanged, this, &StatusStore::refresh, Qt::SingleShotConnection);
    else
        QTimer::singleShot(0, this, &StatusStore::refresh);
}

StatusStore::~StatusStore()
{
    // The platform objects outlive the store when tests share them.
    if (m_platform.keychainWatch)
        m_platform.keychainWatch->disconnect(this);
    m_platform.notifications->disconnect(this);
    m_platform.workspace->disconnect(this);
}

bool StatusStore::signedIn() const
{
    return m_auth && m_auth->signedIn();
}

QCoro::Task<> StatusStore::ready()
{
    if (m_auth)
        co_await m_auth->ready();
}

QCoro::Task<> StatusStore::startedUp()
{
    co_await ready();
    // Waits for the signal rather than calling refresh, which would run a second poll beside the
    // start-up one.
    if (configured() && signedIn())
        co_await qCoro(this, &StatusStore::refreshed);
}

QCoro::Task<> StatusStore::refresh()
{
    // The store may go while a step waits (at exit, or with its owner in a test): nothing after
    // a wait touches it then.
    if (!m_config || !m_auth || !signedIn())
        co_return;
    const QPointer<StatusStore> alive(this);
    setBusy(true);
    // Refreshes may overlap and end in any order. A success is published unless a newer success
    // already was; a failure, unless anything newer was. A late success still brings newer data
    // than a newer refresh that failed, but a late answer must not resolve incidents that a newer
    // document showed, or outlive a sign-out.
    const quint64 ticket = ++m_refreshesStarted;

    // Auth keeps the signed-in state: a missing or expired sign-in has already ended there.
    enum class Outcome { success, signedOut, expired, failed } outcome = Outcome::success;
    QString failure;
    std::optional<StatusResponse> status;
    try {
        const QString token = co_await m_auth->token();
        if (!alive)
            co_return;

        // The account request has its own try block: a failure there neither stops the status
        // request nor shows an error. It leaves `me` empty, which is published, and the time is
        // noted all the same, so the next attempt waits until the account is due again.
        if (PollSchedule::accountDue(m_lastMe, now())) {
            std::optional<MeResponse> me;
            try {
                me = decodeMeResponse(co_await m_client.get(m_config->address(QStringLiteral("/api/v1/me")), token,
                                                            HttpBounds::smallDocument()));
            } catch (const std::exception &) {
            }
            if (!alive)
                co_return;
            // Fails once a newer refresh has succeeded or the user has signed out, so an old
            // account can't come back.
            if (ticket > m_newestSuccess) {
                setMe(std::move(me));
                m_lastMe = now();
            }
        }

        status =
            decodeStatusResponse(co_await m_client.get(m_config->statusURL(), token, HttpBounds::statusDocument()));
    } catch (const AuthError &error) {
        if (error.kind() == AuthError::Case::notSignedIn) {
            outcome = Outcome::signedOut;
        } else if (error.kind() == AuthError::Case::expired) {
            outcome = Outcome::expired;
        } else {
            outcome = Outcome::failed;
        }
        failure = error.description();
    } catch (const UserFacingError &error) {
        outcome = Outcome::failed;
        failure = error.description();
    } catch (const std::exception &error) {
        // A document that could not be read: its DecodeError says which key, in one line.
        outcome = Outcome::failed;
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;

    // Example: refreshes 1 and 2 overlap, and 2 fails first, so m_newestOutcome is 2. When 1 then
    // succeeds, 1 > 0 lets its status out, but 1 > 2 is false, so the error and the failure count
    // of 2 stay. Had 2 succeeded first, the result of 1 would be dropped whole.
    const bool newestOutcome = ticket > m_newestOutcome;
    if (outcome == Outcome::success && ticket > m_newestSuccess) {
        m_newestSuccess = ticket;
        // Has to come before setStatus, which moves the document away.
        notifyChanges(status->activeIncidents);
        setStatus(std::move(status));
        setLastFetch(now());
        if (newestOutcome) {
            setError(std::nullopt);
            m_failures = 0;
        }
    } else if (outcome != Outcome::success && newestOutcome) {
        switch (outcome) {
        case Outcome::success:
        case Outcome::signedOut:
            break;
        case Outcome::expired:
            // The message is shown, but m_failures isn't raised: it counts failed polls for the
            // delay of the next one, and this sign-in has no next one.
            setError(failure);
            break;
        case Outcome::failed:
            // Passed to PollSchedule::delay for the next poll. Only a success that is also the
            // newest outcome sets it back to 0.
            ++m_failures;
            setError(failure);
            break;
        }
    }
    if (newestOutcome)
        m_newestOutcome = ticket;

    // Reached by dropped results too, so each refresh that began and still has its store ends
    // idle. The timer is armed before the signal, so a slot on refreshed already sees the next
    // poll.
    setBusy(false);
    scheduleNext();
    Q_EMIT refreshed();
}

void StatusStore::refreshIfStale()
{
    if (!signedIn() || m_busy || !PollSchedule::stale(m_lastFetch, now()))
        return;
    // Started from the event loop, so the caller returns before any state changes.
    QTimer::singleShot(0, this, &StatusStore::refresh);
}

// Stops the timer before the checks, so a signed-out or sleeping store is left with no poll armed.
void StatusStore::scheduleNext()
{
    m_timer.stop();
    if (!signedIn() || m_asleep)
        return;
    const double nowSeconds = static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0;
    // Rounded up, so that the timer isn't set a fraction of a millisecond short: 12.3456 s becomes
    // 12346 ms.
    m_timer.start(static_cast<int>(std::ceil(PollSchedule::delay(nowSeconds, m_failures) * 1000.0)));
}

std::optional<qint64> StatusStore::armedDelayMs() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    // The whole delay as it was armed, not the time left, which nextPollInMs gives.
    return m_timer.interval();
}

void StatusStore::willSleep()
{
    // Stopping the timer isn't enough: a refresh still running would arm it again through
    // scheduleNext, which this flag prevents.
    m_asleep = true;
    m_timer.stop();
}

void StatusStore::didWake()
{
    // Cleared before the refresh, whose scheduleNext would otherwise arm nothing and polling would
    // stay stopped.
    m_asleep = false;
    refresh();
}

// m_known carries the incidents from one published status to the next. Only a refresh whose
// success is published calls this, so a late, older document can't set it back. It is replaced
// even when there is nothing to notify.
void StatusStore::notifyChanges(const QList<ActiveIncident> &incidents)
{
    IncidentChanges changes = incidentChanges(m_known, incidents, m_notifyFloor, m_notifyResolved);
    for (Notification &notification : changes.notifications) {
        notification.identifier = newNotificationIdentifier();
        m_platform.notifications->post(notification);
    }
    m_known = std::move(changes.known);
}

// Takes the same path as a real notification, click included. The portal address is fully encoded
// because safeURL parses it again in strict mode.
void StatusStore::sendTestNotification()
{
    m_platform.notifications->post(
        Notification{newNotificationIdentifier(), QStringLiteral("🔴 Example: AWS — Major incident"),
                     QStringLiteral("This is what an outage notification looks like."), QStringLiteral("incidents"),
                     m_config ? urlInfo(QUrl(m_config->portalURL()).toString(QUrl::FullyEncoded)) : QVariantMap()});
}

void StatusStore::notificationClicked(const QVariantMap &userInfo)
{
    const QVariant url = userInfo.value(QStringLiteral("url"));
    if (url.typeId() != QMetaType::QString)
        return;
    if (const std::optional<QUrl> address = safeURL(url.toString())) {
        // Opens after the click's handler has returned; with the store as context, the call is
        // dropped if the store goes first.
        QTimer::singleShot(0, this, [this, address = *address] { m_platform.workspace->open(address); });
    }
}

// Works from a list of allowed schemes, so file addresses and text without a scheme give nothing.
// An https address with only a path is refused for want of a host; mailto never has one and is
// exempt.
std::optional<QUrl> StatusStore::safeURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("mailto"))
        return std::nullopt;
    if (scheme != QLatin1String("mailto") && url.host().isEmpty())
        return std::nullopt;
    return url;
}

QCoro::Task<> StatusStore::signIn()
{
    if (!m_auth)
        co_return;
    const QPointer<StatusStore> alive(this);
    // The former error goes at once, so a cancelled attempt ends with no error shown.
    setError(std::nullopt);

    std::optional<QString> failure;
    try {
        co_await m_auth->signIn();
    } catch (const AuthError &error) {
        if (error.kind() == AuthError::Case::cancelled)
            co_return;
        failure = error.description();
    } catch (const UserFacingError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    if (failure) {
        setError(failure);
        co_return;
    }

    // The noted time belongs to an earlier account fetch, perhaps of another user, and must not
    // hold back the one for this sign-in.
    m_lastMe.reset();
    co_await refresh();
}

void StatusStore::cancelSignIn()
{
    if (m_auth)
        m_auth->cancelSignIn();
}

void StatusStore::signOut()
{
    // Refreshes still in flight belong to the sign-in that ends here.
    m_newestSuccess = m_refreshesStarted;
    // With 7 refreshes started both counters become 7: tickets up to 7 can publish nothing more,
    // and the first refresh of the next sign-in gets 8.
    m_newestOutcome = m_refreshesStarted;
    if (m_auth)
        m_auth->signOut();
    setStatus(std::nullopt);
    setMe(std::nullopt);
    // Incidents known from this sign-in must not be compared with the first document of the next.
    m_known.reset();
    m_timer.stop();
}

QCoro::Task<> StatusStore::keychainItemsRemoved()
{
    if (!signedIn())
        co_return;
    // A sign-out in another process removed the stored sign-in: this one ends too, at once,
    // rather than polling with its cached token until that expires. A keyring that can't be
    // read (locked) says nothing about that, and the sign-in stays.
    const QPointer<StatusStore> alive(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_platform.keychain->read(QStringLiteral("refresh_token"));
    } catch (const KeychainError &) {
        co_return;
    }
    // Asked again because the user may have signed out during the read. A token that is still
    // stored means the removal doesn't concern this sign-in.
    if (alive && signedIn() && !stored)
        signOut();
}

void StatusStore::open(const QString &address)
{
    if (const std::optional<QUrl> url = safeURL(address.isNull() ? std::nullopt : std::optional(address)))
        m_platform.workspace->open(*url);
}

void StatusStore::openPortal()
{
    if (!m_config)
        return;
    const QUrl portal(m_config->portalURL());
    if (portal.isValid())
        m_platform.workspace->open(portal);
}

void StatusStore::setLaunchAtLogin(bool on)
{
    if (const std::optional<QString> failure = m_platform.loginItem->setEnabled(on))
        setError(QStringLiteral("Launch at login: ") + *failure);
    // Read back rather than taken from `on`, so a refused change shows the real state.
    setLaunchAtLoginState(m_platform.loginItem->enabled());
}

void StatusStore::setNotifyFloor(Severity floor)
{
    if (m_notifyFloor != floor) {
        m_notifyFloor = floor;
        Q_EMIT notifyFloorChanged();
    }
    // Written even when the value is unchanged, so choosing the default stores it too. The new
    // floor applies from the next published status; incidents already known aren't gone through
    // again here.
    m_platform.preferences->setValue(QStringLiteral("notifyFloor"), rawValue(floor));
}

void StatusStore::setNotifyResolved(bool on)
{
    if (m_notifyResolved != on) {
        m_notifyResolved = on;
        Q_EMIT notifyResolvedChanged();
    }
    m_platform.preferences->setValue(QStringLiteral("notifyResolved"), on);
}

// This and the four getters below work the whole summary out from m_status on each call. Without a
// status they give empty lists, no severity, 0 and the slashed cloud.
QList<Provider> StatusStore::monitored() const
{
    return Summaries::monitored(m_status);
}
QList<Provider> StatusStore::withIncidents() const
{
    return Summaries::withIncidents(m_status);
}
std::optional<Severity> StatusStore::worst() const
{
    return Summaries::worst(m_status);
}
qint64 StatusStore::openCount() const
{
    return Summaries::openCount(m_status);
}
QString StatusStore::menuBarSymbol() const
{
    return Summaries::menuBarSymbol(m_status, signedIn());
}

// Documents have no cheap equality, so every assignment is announced.
void StatusStore::setStatus(std::optional<StatusResponse> status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void StatusStore::setMe(std::optional<MeResponse> me)
{
    m_me = std::move(me);
    Q_EMIT meChanged();
}

void StatusStore::setError(std::optional<QString> error)
{
    // Polls that keep failing with the same text announce it once.
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void StatusStore::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void StatusStore::setLastFetch(std::optional<QDateTime> lastFetch)
{
    m_lastFetch = std::move(lastFetch);
    Q_EMIT lastFetchChanged();
}

void StatusStore::setLaunchAtLoginState(bool on)
{
    if (m_launchAtLogin == on)
        return;
    m_launchAtLogin = on;
    Q_EMIT launchAtLoginChanged();
}
