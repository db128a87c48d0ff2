/*
 * Schedules checks for a newer release, asks the service for one, and publishes the outcome
 * through signals. A single-shot timer leads to checksDue(), which passes through an age limit
 * into check(), the coroutine that a request from outside also enters. The phase is shared with
 * install() and doubles as the lock that keeps checks and installs from overlapping. The time of
 * the last success and the last announced version live in the preferences, so both limits hold
 * across restarts.
 */
#include "update/Updater.h"

#include "update/UpdateError.h"

#include "model/DecodeError.h"
#include "model/JsonReader.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <qcoro/qcorotimer.h>
#include <utility>

namespace {

// Last success 21 hours ago (75600 s): the start-up check runs, while an hourly one waits until 24
// hours have passed.
constexpr qint64 startupMinAgeSeconds = 72000;
constexpr qint64 hourlyMinAgeSeconds = 86400;

// The downloads document: {"linux": release or null}. "mac" is the other platform's release,
// which this build never reads.
std::optional<Release> decodeDownloads(const QByteArray &body)
{
    const std::optional<JsonReader> release = JsonReader::document(body).optionalObject(QStringLiteral("linux"));
    // No release is a valid answer, not a failure: check() then withdraws an earlier offer.
    if (!release)
        return std::nullopt;
    return Release{release->text(QStringLiteral("version")), release->optionalInteger(QStringLiteral("size")),
                   release->text(QStringLiteral("sha256")), release->text(QStringLiteral("url")),
                   release->optionalText(QStringLiteral("notes"))};
}

QList<qint64> versionComponents(const QString &version)
{
    // \z refuses a trailing newline, which $ would let through.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?[0-9]+\z)"));
    QList<qint64> components;
    // Empty pieces vanish, so "1..2" gives 1, 2. A piece that is no plain number, or overflows 64
    // bits, counts as 0: "1.2b" gives 1, 0.
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool fits = false;
        const qint64 value = number.match(piece).hasMatch() ? piece.toLongLong(&fits) : 0;
        components.append(fits ? value : 0);
    }
    return components;
}

} // namespace

// The initializers read m_platform, not the moved-from parameter, so m_platform must stay declared
// before the members built from it.
Updater::Updater(std::optional<QString> baseURL, Platform platform, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_currentVersion(m_platform.bundle->version().isEmpty() ? QStringLiteral("0") : m_platform.bundle->version())
    , m_teamID(m_platform.codeSigning ? ownTeamID(*m_platform.codeSigning) : std::nullopt)
{
    const QVariant lastCheck = m_platform.preferences->value(QStringLiteral("updateLastCheck"));
    if (lastCheck.typeId() == QMetaType::QDateTime && lastCheck.toDateTime().isValid())
        m_lastCheck = lastCheck.toDateTime();
    if (baseURL) {
        const QUrl url(*baseURL, QUrl::StrictMode);
        // Without a usable address m_baseURL stays empty, and check() and install() return at
        // once.
        if (url.isValid() && !url.scheme().isEmpty())
            m_baseURL = url;
    }

    const QDateTime now = m_platform.now();
    m_startupDue = now.addSecs(30);
    m_hourlyDue = now.addSecs(3600);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Updater::checksDue);
    armTimer();
}

void Updater::checksDue()
{
    const QDateTime now = m_platform.now();
    if (m_startupDue && now >= *m_startupDue) {
        // Once cleared, armTimer() falls back to the hourly time.
        m_startupDue.reset();
        // The returned task can be dropped: a QCoro task starts at once and runs on without its
        // handle.
        checkIfDue(startupMinAgeSeconds);
    } else if (now >= m_hourlyDue) {
        // Counted from now, not from the missed time, so waking after five hours asleep brings one
        // hourly check, not five.
        m_hourlyDue = now.addSecs(3600);
        checkIfDue(hourlyMinAgeSeconds);
    }
    armTimer();
}

void Updater::armTimer()
{
    // A timer counts only the time the machine is awake, and the checks are due by the wall
    // clock, as the polling is: so it never waits more than a minute before looking again.
    const qint64 wait = m_platform.now().msecsTo(m_startupDue.value_or(m_hourlyDue));
    // An overdue check gives 0 and fires at once; 45 minutes left gives 60,000 ms, after which
    // checksDue() finds nothing due and arms again.
    m_timer.start(int(std::clamp<qint64>(wait, 0, 60'000)));
}

bool Updater::busy() const
{
    return m_phase.kind == Phase::Kind::checking || m_phase.kind == Phase::Kind::downloading
        || m_phase.kind == Phase::Kind::installing;
}

QCoro::Task<> Updater::checkIfDue(qint64 minAgeSeconds)
{
    if (m_lastCheck && m_lastCheck->secsTo(m_platform.now()) < minAgeSeconds)
        co_return;
    co_await check(false);
}

QCoro::Task<> Updater::check(bool manual, Announce announce)
{
    if (!m_baseURL || busy())
        co_return;
    // Set before the first suspension, so a second call meanwhile sees busy() and returns.
    setPhase({Phase::Kind::checking, {}});

    QNetworkRequest request(serviceAddress(QStringLiteral("api/v1/downloads")));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(30'000);

    // The updater goes with its store, at the latest at exit; a check still on the network
    // then ends without it.
    const QPointer<Updater> alive(this);
    // The handlers below fill only this local, since the updater may be gone when the request
    // throws.
    std::optional<QString> failure;
    try {
        const HttpResponse response = co_await m_platform.http->get(request, HttpBounds::smallDocument());
        if (!alive)
            co_return;
        if (response.status != 200)
            throw UpdateError(QStringLiteral("Update check failed. Will try again later."));
        const std::optional<Release> release = decodeDownloads(response.body);
        // Reached only once the answer is decoded: a failed check keeps the old time, so the next
        // hourly one tries again.
        m_lastCheck = m_platform.now();
        m_platform.preferences->setValue(QStringLiteral("updateLastCheck"), *m_lastCheck);
        if (release && isNewer(release->version, m_currentVersion)) {
            // Must precede notifyOnce(), which takes the notes from m_available.
            setAvailable(release);
            if (announce == Announce::once)
                notifyOnce(release->version);
        } else {
            setAvailable(std::nullopt);
        }
    } catch (const UpdateError &error) {
        failure = error.message();
    } catch (const TransferError &error) {
        failure = error.description();
    } catch (const DecodeError &error) {
        failure = error.message();
    }
    if (!alive)
        co_return;
    // A failed automatic check stays silent and ends in idle below; an offer found earlier stays
    // either way.
    if (failure && manual)
        setPhase({Phase::Kind::failed, *failure});
    if (m_phase.kind == Phase::Kind::checking)
        setPhase({});
}

void Updater::notifyOnce(const QString &version)
{
    // Only the latest announced version is kept. Announce::never skips this record too, so a later
    // check can still announce that version.
    const QVariant notified = m_platform.preferences->value(QStringLiteral("updateNotified"));
    if (notified.typeId() == QMetaType::QString && notified.toString() == version)
        return;
    m_platform.preferences->setValue(QStringLiteral("updateNotified"), version);

    QString body;
    const QString notes = m_available && m_available->notes ? m_available->notes->trimmed() : QString();
    if (!notes.isEmpty())
        body = QStringLiteral("What's new: ") + notes + QLatin1Char('\n');
    body += QStringLiteral("Open Quorvane in the tray and click Install update.");
    m_platform.notifications->post(Notification{QStringLiteral("update-") + version,
                                                QStringLiteral("Quorvane ") + version + QStringLiteral(" is available"),
                                                body, QString(), QVariantMap()});
}

bool Updater::isNewer(const QString &candidate, const QString &reference)
{
    const QList<qint64> left = versionComponents(candidate);
    const QList<qint64> right = versionComponents(reference);
    // Missing components count as 0: "1.10" is newer than "1.9", but "1.2.0" is not newer than
    // "1.2".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 a = i < left.size() ? left.at(i) : 0;
        const qint64 b = i < right.size() ? right.at(i) : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

QUrl Updater::serviceAddress(const QString &path) const
{
    // The caller must have checked m_baseURL. A base path of "/q/" or "/q" gives
    // "/q/api/v1/downloads".
    QUrl url = *m_baseURL;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QLatin1Char('/') + path);
    return url;
}

void Updater::setAvailable(std::optional<Release> release)
{
    m_available = std::move(release);
    Q_EMIT availableChanged();
}

void Updater::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}
