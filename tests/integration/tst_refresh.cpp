/*
 * Drives a StatusStore through whole polls, with the demo service as its network peer and a fake
 * platform for clock, keychain, notifications and sleep. A test prepares answers through the
 * service's control calls, moves the fake clock, runs a refresh or sign-in, and then reads the
 * store's state and the service's list of requests. Every test starts from the state init()
 * leaves: signed in, a status document loaded and the request list emptied. Tests about
 * overlapping work start one refresh without awaiting it and use the refreshed signal or the kept
 * task to learn when it ends.
 */
#include "Await.h"
#include "DemoService.h"
#include "Documents.h"
#include "FakePlatform.h"
#include "cli/StatusCommand.h"
#include "store/StatusStore.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString statusPath = QStringLiteral("/api/v1/status");
const QString mePath = QStringLiteral("/api/v1/me");
const QString tokenPath = QStringLiteral("/organizations/oauth2/v2.0/token");
// The whole text shown for a 503. Several tests provoke it first, to see whether a later step
// keeps, replaces or clears it.
const QString unavailable = QStringLiteral("Quorvane service returned HTTP 503. Will retry.");

} // namespace

// One poll of the service against the demo service: what is fetched, what is published and in
// which order, and how every kind of failure ends.
class RefreshTest final : public QObject
{
    Q_OBJECT

private:
    // The store uses the platform and talks to the service, so it is declared last: members are
    // destroyed in reverse order, and the store goes first.
    std::unique_ptr<DemoService> m_demo;
    std::unique_ptr<FakePlatform> m_fake;
    std::unique_ptr<StatusStore> m_store;

    // Makes the next `times` requests to `path` answer with this status and body; after them the
    // path answers normally again. With times = 2, a third refresh succeeds. A QCOMPARE that fails
    // here ends only the helper.
    void fault(const QString &path, int status, const QString &body = QStringLiteral("{}"), int times = 1)
    {
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), path},
                                             {QStringLiteral("status"), status},
                                             {QStringLiteral("body"), body},
                                             {QStringLiteral("times"), times}}),
                 200);
    }
    // Moves the clock the store reads, so hours pass without waiting. Real timers and the
    // service's delays don't follow it.
    void advance(qint64 seconds) { *m_fake->clock = m_fake->clock->addSecs(seconds); }

private Q_SLOTS:
    void init()
    {
        m_demo = std::make_unique<DemoService>();
        m_fake = std::make_unique<FakePlatform>();
        // The configuration has to be in the bundle before configuration() is called for the store
        // below, since it is what leads the store to this demo service.
        m_fake->bundle->writeResource(QStringLiteral("config.json"), m_demo->configJson());
        m_store = std::make_unique<StatusStore>(m_fake->configuration(), m_fake->platform());
        // Signing in also runs the first poll, which is why a status document can be expected
        // right after it.
        await(m_store->signIn());
        QVERIFY(m_store->signedIn());
        QVERIFY(m_store->status());
        // Comes last so that the requests of the sign-in are forgotten and a test counts only its
        // own.
        m_demo->control(QStringLiteral("reset"));
    }

    void cleanup()
    {
        // Same order as the members' own destruction. A test may already have reset one of them;
        // resetting an empty pointer does nothing.
        m_store.reset();
        m_fake.reset();
        m_demo.reset();
    }

    // The state document carries the updater's phase: a check alone is a change to announce.
    void updateCheckIsAStateChange()
    {
        // The interval stays 0, so the timer fires on the first pass of the event loop after it is
        // started.
        QTimer burst;
        burst.setSingleShot(true);
        StatusCommand::startOnChanges(*m_store, burst);
        QSignalSpy announced(&burst, &QTimer::timeout);
        await(m_store->updater()->check(true));
        // The announcement may come while the check is awaited, before any wait here begins.
        QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), 5000);
    }

    void signedOutRefreshDoesNothing()
    {
        m_store->signOut();
        // Created after the sign-out, so that only changes made by the refresh are counted.
        QSignalSpy busy(m_store.get(), &StatusStore::busyChanged);
        await(m_store->refresh());
        QCOMPARE(busy.count(), 0);
        QVERIFY(m_demo->requestPaths().isEmpty());
        QVERIFY(!m_store->armedDelayMs());
    }

    void successPublishesInOrder()
    {
        // init() has already signed in. Signing out before the signals are connected keeps the
        // changes of the sign-out itself off the list.
        m_store->signOut();
        QStringList published;
        // The first entry spells out std::pair and so fixes the element type for the braced
        // entries after it. The lambda copies `name` but refers to `published`, so all the signals
        // append to one list in the order they are emitted.
        for (const auto &[signal, name] : {std::pair{&StatusStore::busyChanged, "busy"},
                                           {&StatusStore::meChanged, "me"},
                                           {&StatusStore::statusChanged, "status"},
                                           {&StatusStore::lastFetchChanged, "lastFetch"},
                                           {&StatusStore::errorChanged, "error"}})
            connect(m_store.get(), signal, this, [&published, name = name] { published.append(QLatin1String(name)); });

        await(m_store->signIn());

        // Busy encloses everything else, and the account comes before the status. "error" is
        // missing from the list because there was no error to clear.
        QCOMPARE(published,
                 (QStringList{QStringLiteral("busy"), QStringLiteral("me"), QStringLiteral("status"),
                              QStringLiteral("lastFetch"), QStringLiteral("busy")}));
        // The filter drops the requests of the sign-in itself, which don't go to an /api/ path.
        QCOMPARE(m_demo->requestPaths().filter(QStringLiteral("/api/")), (QStringList{mePath, statusPath}));
        QCOMPARE(m_store->me()->account.orgName, QStringLiteral("Contoso Demo"));
        QCOMPARE(m_store->lastFetch(), *m_fake->clock);
        QVERIFY(!m_store->busy());
        QVERIFY(m_store->armedDelayMs());
    }

    void requestsCarryTheBearerToken()
    {
        await(m_store->refresh());
        // The access token is still fresh from init(), so the status request is the last one. It
        // is copied here, before token() is called below.
        const QJsonObject request = m_demo->requests().last().toObject();
        QCOMPARE(request[QStringLiteral("path")], statusPath);
        QCOMPARE(request[QStringLiteral("authorization")].toString(),
                 QStringLiteral("Bearer ") + await(m_store->auth()->token()));
        QCOMPARE(request[QStringLiteral("accept")], QStringLiteral("application/json"));
    }

    // The limit is passed only by more than six hours, and parts of a second count. 21,600,900 ms
    // is over 21,600,000 ms, while the same age cut to whole seconds would be 21600 and not yet
    // due.
    void accountDocumentIsDueAfterSixHours_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("exactly 21600 s: not due") << qint64(21'600'000) << QStringList{statusPath};
        QTest::newRow("21600.9 s: the account first") << qint64(21'600'900) << QStringList{mePath, statusPath};
        QTest::newRow("21601 s: the account first") << qint64(21'601'000) << QStringList{mePath, statusPath};
    }

    void accountDocumentIsDueAfterSixHours()
    {
        QFETCH(qint64, elapsedMs);
        *m_fake->clock = m_fake->clock->addMSecs(elapsedMs);
        await(m_store->refresh());
        // Compares the order as well as the paths: when the account is due, it is asked for before
        // the status.
        QTEST(m_demo->requestPaths().filter(QStringLiteral("/api/")), "paths");
    }

    void failedAccountFetchOnlyEmptiesTheAccount()
    {
        QVERIFY(m_store->me());
        // Leaves an error and a failure behind, so that the next refresh can be seen to clear both
        // although its account request fails.
        fault(statusPath, 503);
        await(m_store->refresh());
        QCOMPARE(m_store->error(), unavailable);

        // One second past the six hours, so the next refresh asks for the account again.
        advance(21601);
        fault(mePath, 500);
        await(m_store->refresh());
        QVERIFY(!m_store->me());
        // The failed attempt moves this time too. That is what holds back the next account
        // request; otherwise every poll would repeat it.
        QCOMPARE(m_store->lastMe(), *m_fake->clock);
        QVERIFY(!m_store->error());
        // Only the status request decides whether a refresh counts as failed.
        QCOMPARE(m_store->failures(), 0);

        // Not asked again for another six hours.
        advance(600);
        // Empties the request list, so the comparison below sees only the third refresh.
        m_demo->control(QStringLiteral("reset"));
        await(m_store->refresh());
        QCOMPARE(m_demo->requestPaths().filter(QStringLiteral("/api/")), QStringList{statusPath});
        QVERIFY(!m_store->me());
    }

    // For a 403 the service's own "error" is shown only when it is a text with something other
    // than white space in it. A number, an empty or blank text, an array or a body that isn't JSON
    // all fall back to the fixed line.
    void serviceFailuresBackOffAndKeepTheLastDocument_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("503") << 503 << QStringLiteral("{}") << unavailable;
        QTest::newRow("401 keeps the sign-in")
            << 401 << QStringLiteral("{\"error\":\"x\"}")
            << QStringLiteral("The service didn't accept your sign-in (HTTP 401). Sign out and in again.");
        QTest::newRow("403 with a text error")
            << 403 << QStringLiteral("{\"error\":\"Your plan has ended.\"}") << QStringLiteral("Your plan has ended.");
        QTest::newRow("403 with a number error")
            << 403 << QStringLiteral("{\"error\":3}") << QStringLiteral("Access to Quorvane was refused (HTTP 403).");
        QTest::newRow("403 with an empty error") << 403 << QStringLiteral("{\"error\":\"\"}")
                                                 << QStringLiteral("Access to Quorvane was refused (HTTP 403).");
        QTest::newRow("403 with a blank error") << 403 << QStringLiteral("{\"error\":\" \\t \"}")
                                                << QStringLiteral("Access to Quorvane was refused (HTTP 403).");
        QTest::newRow("403 with an array")
            << 403 << QStringLiteral("[\"error\"]") << QStringLiteral("Access to Quorvane was refused (HTTP 403).");
        QTest::newRow("403 not JSON") << 403 << QStringLiteral("denied")
                                      << QStringLiteral("Access to Quorvane was refused (HTTP 403).");
        QTest::newRow("204 is not a success")
            << 204 << QString() << QStringLiteral("Quorvane service returned HTTP 204. Will retry.");
        // A 200 whose document can't be decoded fails like an error status. The id is the number
        // 42 where a text is required, and the message names the exact place,
        // active_incidents[0].id.
        QTest::newRow("undecodable document")
            << 200
            << QStringLiteral(
                   "{\"providers\":[],\"active_incidents\":[{\"provider\":\"a\",\"id\":42,\"title\":\"t\"}]}")
            << QStringLiteral("The data couldn't be read: \"active_incidents[0].id\" is not text.");
    }

    void serviceFailuresBackOffAndKeepTheLastDocument()
    {
        QFETCH(int, code);
        QFETCH(QString, body);
        // Copied before the failures, as values to compare with afterwards.
        const QString lastRun = *m_store->status()->lastRun;
        const QDateTime lastFetch = *m_store->lastFetch();

        // Covers exactly the two refreshes below; the third one gets the normal answer and has to
        // recover.
        fault(statusPath, code, body, 2);
        await(m_store->refresh());
        await(m_store->refresh());

        QCOMPARE(m_store->failures(), 2);
        QTEST(*m_store->error(), "error");
        QVERIFY(m_store->signedIn());
        QCOMPARE(m_store->status()->lastRun, lastRun);
        QCOMPARE(m_store->lastFetch(), lastFetch);
        // 600,000 ms, ten minutes, after two failures in a row.
        // signOutStopsPollingAndKeepsTheError() sees 1,800,000 ms after four.
        QCOMPARE(m_store->armedDelayMs(), 600'000);

        await(m_store->refresh());
        QCOMPARE(m_store->failures(), 0);
        QVERIFY(!m_store->error());
    }

    void transferFailureShowsTheClientsDescription()
    {
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("delayMs"), 60'000},
                                             {QStringLiteral("times"), 1}}),
                 200);
        m_demo.reset(); // the peer goes away mid-request
        await(m_store->refresh());
        QCOMPARE(m_store->failures(), 1);
        QVERIFY(m_store->error());
        // The wording comes from the network client, so the test asks only that there is some.
        QVERIFY(!m_store->error()->isEmpty());
        QVERIFY(m_store->status());
        m_demo = std::make_unique<DemoService>();
    }

    void expiredSignInStopsPolling()
    {
        // Gives the failure count a starting value of 1. The expired sign-in then replaces the
        // error but doesn't add to the count.
        fault(statusPath, 503);
        await(m_store->refresh());
        // Revoking alone would go unnoticed while the access token is fresh. Only with the clock
        // moved on does the store have to use its refresh token and meet the refusal.
        m_demo->control(QStringLiteral("revoke-refresh-tokens"));
        advance(3600); // the access token is cold

        await(m_store->refresh());

        QVERIFY(!m_store->signedIn());
        QCOMPARE(m_store->error(), QStringLiteral("Your sign-in has expired. Please sign in again."));
        QCOMPARE(m_store->failures(), 1);
        QVERIFY(!m_store->armedDelayMs());
        QCOMPARE(m_store->menuBarSymbol(), QStringLiteral("icloud.slash"));
        // The last document survives an expired sign-in, unlike signOut(), which empties it.
        QVERIFY(m_store->status());
    }

    void missingSignInSignsOutQuietly()
    {
        fault(statusPath, 503);
        await(m_store->refresh());
        // Taken away without the watch announcing it, so the store finds out only when it needs
        // the token for renewal.
        m_fake->keychain->remove(QStringLiteral("refresh_token"));
        advance(3600);

        await(m_store->refresh());

        QVERIFY(!m_store->signedIn());
        // Quietly means that the error and the count of the earlier 503 stay as they were; only
        // the sign-in and the next poll are gone.
        QCOMPARE(m_store->error(), unavailable);
        QCOMPARE(m_store->failures(), 1);
        QVERIFY(!m_store->armedDelayMs());
    }

    // A refresh whose token request is slow ends after the user signed out and in again.
    void lateTokenAnswerLeavesANewSignInAlone_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        // An empty answer adds no status or body, so the token request is merely delayed and then
        // succeeds.
        QTest::newRow("the late answer issues tokens") << QJsonObject();
        // invalid_grant is how OAuth reports a refresh token that is no longer accepted. Applied
        // to the present sign-in, it would end it.
        QTest::newRow("the late answer refuses the old sign-in") << QJsonObject{
            {QStringLiteral("status"), 400},
            {QStringLiteral("json"), QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}}};
    }

    void lateTokenAnswerLeavesANewSignInAlone()
    {
        QFETCH(QJsonObject, answer);
        answer.insert(QStringLiteral("path"), tokenPath);
        // The new sign-in uses the same token path. Naming the grant keeps the delay for the
        // refresh alone, so the sign-in can finish first.
        answer.insert(QStringLiteral("grant"), QStringLiteral("refresh_token"));
        answer.insert(QStringLiteral("delayMs"), 1500);
        answer.insert(QStringLiteral("times"), 1);
        QCOMPARE(m_demo->control(QStringLiteral("fault"), answer), 200);
        advance(3600); // the access token is cold
        QSignalSpy refreshed(m_store.get(), &StatusStore::refreshed);

        m_store->refresh();
        // The sign-out has to happen while the old token request is waiting at the service, not
        // before it was sent.
        QTRY_VERIFY(m_demo->requestPaths().contains(tokenPath));
        m_store->signOut();
        await(m_store->signIn());
        // One signal comes from the poll of the new sign-in, the other from the late refresh.
        // Checking after the first would miss what the late answer does.
        QTRY_COMPARE(refreshed.count(), 2);

        QVERIFY(m_store->signedIn());
        QVERIFY(!m_store->error());
        QCOMPARE(m_store->failures(), 0);
        QVERIFY(m_store->armedDelayMs());
        // The late answer must not remove the refresh token that the new sign-in stored.
        QVERIFY(m_fake->keychain->get(QStringLiteral("refresh_token")));
        QVERIFY(m_store->auth()->username());
    }

    // A refresh answered slowly with the old document ends after a newer one saw a new incident.
    void olderResultIsNeverPublished()
    {
        // Starts from a document without incidents, so the one added later counts as new and is
        // worth a notification.
        QCOMPARE(m_demo->control(QStringLiteral("status"), Documents::status({})), 200);
        await(m_store->refresh());
        // Whatever earlier polls announced is dropped, so the count at the end is that of the new
        // incident.
        m_fake->notifications->posted.clear();
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("delayMs"), 1500},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QSignalSpy refreshed(m_store.get(), &StatusStore::refreshed);

        m_store->refresh();
        QTRY_VERIFY(m_demo->requestPaths().contains(statusPath));
        const QJsonArray incidents{Documents::incident(QStringLiteral("AWS"), QStringLiteral("1"),
                                                       QStringLiteral("Outage"), QStringLiteral("critical"))};
        QCOMPARE(m_demo->control(QStringLiteral("status"), Documents::status({}, incidents)), 200);
        await(m_store->refresh());
        // Both refreshes have to end before the checks, since the older one could still overwrite
        // the document.
        QTRY_COMPARE(refreshed.count(), 2);

        // The older document has no incidents; publishing it last would make this 0.
        QCOMPARE(m_store->status()->activeIncidents.size(), 1);
        QCOMPARE(m_store->known()->size(), 1);
        QCOMPARE(m_fake->notifications->posted.size(), 1);
        QCOMPARE(m_fake->notifications->posted.first().title, QStringLiteral("🚨 AWS — Critical incident"));
    }

    // A refresh answered slowly with a new incident ends after a newer refresh failed: its
    // document is still the newest data there is, and the newer failure stays on show.
    void lateSuccessAfterANewerFailureIsPublished()
    {
        QCOMPARE(m_demo->control(QStringLiteral("status"), Documents::status({})), 200);
        await(m_store->refresh());
        const QJsonArray incidents{Documents::incident(QStringLiteral("AWS"), QStringLiteral("1"),
                                                       QStringLiteral("Outage"), QStringLiteral("critical"))};
        QCOMPARE(m_demo->control(QStringLiteral("status"), Documents::status({}, incidents)), 200);
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("delayMs"), 2000},
                                             {QStringLiteral("times"), 1}}),
                 200);
        // Moves the clock away from the previous success, so the lastFetch check below can tell
        // the late result from it.
        advance(60);
        // Kept in a variable so that this very refresh can be awaited after the newer one has
        // failed.
        QCoro::Task<> older = m_store->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(m_demo->requestPaths().contains(statusPath), 30000);
        fault(statusPath, 503);
        await(m_store->refresh());
        QCOMPARE(m_store->error(), unavailable);

        await(std::move(older));
        QCOMPARE(m_store->status()->activeIncidents.size(), 1);
        QCOMPARE(m_store->lastFetch(), *m_fake->clock);
        QCOMPARE(m_fake->notifications->posted.size(), 1);
        // A success normally clears the error and the count. Here the failure belongs to a newer
        // request, so both remain, although the document itself is published.
        QCOMPARE(m_store->error(), unavailable);
        QCOMPARE(m_store->failures(), 1);
    }

    // The store goes while a refresh or a sign-in waits on the network: the answer finds nothing
    // to touch (ASan reports any use of the freed store).
    void destroyedMidRefresh()
    {
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("delayMs"), 2000},
                                             {QStringLiteral("times"), 1}}),
                 200);
        // The task lives outside the store and can still be awaited once the store is gone.
        QCoro::Task<> refresh = m_store->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(m_demo->requestPaths().contains(statusPath), 30000);
        m_store.reset();
        // The test passes when this returns: the refresh has to run to its end without its store
        // instead of hanging.
        await(std::move(refresh));
    }

    void destroyedMidSignIn()
    {
        // init() left the store signed in, and a new sign-in has to be under way here.
        m_store->signOut();
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), tokenPath},
                                             {QStringLiteral("delayMs"), 2000},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QCoro::Task<> signIn = m_store->signIn();
        // Stops the sign-in at its token exchange, so the store goes while the answer is still
        // due.
        QTRY_VERIFY_WITH_TIMEOUT(m_demo->requestPaths().contains(tokenPath), 30000);
        m_store.reset();
        await(std::move(signIn));
    }

    // A keyring that can't be read (locked) is not a sign-out: the refresh fails with its line,
    // the sign-in stays, and a deletion announced meanwhile changes nothing.
    void lockedKeyringKeepsTheSignIn()
    {
        advance(3600); // the access token needs renewing, so the stored refresh token is read
        m_fake->keychain->locked = true;
        await(m_store->refresh());
        QVERIFY(m_store->signedIn());
        QCOMPARE(m_store->error(),
                 QStringLiteral("Couldn't read your sign-in from the keyring. Unlock it and try again."));
        // The next poll stays planned, so the store tries again without the user's help.
        QVERIFY(m_store->armedDelayMs());

        QSignalSpy signedIn(m_store.get(), &StatusStore::signedInChanged);
        // With the keyring locked, the store can't look whether its own token is among the removed
        // items, and it must not take that for a yes.
        Q_EMIT m_fake->keychainWatch->itemsRemoved();
        QVERIFY(m_store->signedIn());
        QCOMPARE(signedIn.count(), 0);

        m_fake->keychain->locked = false;
        await(m_store->refresh());
        QCOMPARE(m_store->error(), std::nullopt);
    }

    // The age has to exceed 120 s: at exactly 120 the data still counts as fresh.
    void refreshIfStale_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("120 s after the last success") << qint64(120) << false;
        QTest::newRow("121 s after the last success") << qint64(121) << true;
    }

    void refreshIfStale()
    {
        QFETCH(qint64, age);
        // The last success was the sign-in in init() at the same clock time, so the age is exact.
        advance(age);
        QSignalSpy refreshed(m_store.get(), &StatusStore::refreshed);
        m_store->refreshIfStale();
        QFETCH(bool, refreshes);
        if (refreshes) {
            // refreshIfStale() returns before the refresh has ended, so the spy waits for the
            // signal; wait() gives false if none comes in time.
            QVERIFY(refreshed.wait());
        } else {
            // A refresh would be queued and, once the queue runs, busy at once.
            QCoreApplication::processEvents();
            QVERIFY(!m_store->busy());
            QCOMPARE(refreshed.count(), 0);
        }
    }

    void refreshIfStaleWhileBusyDoesNothing()
    {
        // Far past the 120 s. The age is still too high at the second call, because the first
        // refresh hasn't finished, so only the busy state can hold that call back.
        advance(600);
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("delayMs"), 300},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QSignalSpy refreshed(m_store.get(), &StatusStore::refreshed);
        m_store->refreshIfStale();
        QTRY_VERIFY(m_store->busy());
        m_store->refreshIfStale();
        QVERIFY(refreshed.wait());
        // A second refresh would overlap the first, and busy ends with whichever ends first:
        // nothing marks the end of both, so this check keeps a fixed wait.
        QVERIFY(!refreshed.wait(500));
        QCOMPARE(m_demo->requestPaths().count(statusPath), 1);
    }

    void signOutStopsPollingAndKeepsTheError()
    {
        fault(statusPath, 503, QStringLiteral("{}"), 3);
        for (int i = 0; i < 3; ++i)
            await(m_store->refresh());
        m_store->signOut();

        QVERIFY(!m_store->armedDelayMs());
        QVERIFY(!m_store->status());
        QVERIFY(!m_store->me());
        QVERIFY(!m_store->known());
        // Signing out empties the documents but not the failure count, so signing out and in again
        // is no way around the back-off.
        QCOMPARE(m_store->failures(), 3);
        QCOMPARE(m_store->error(), unavailable);
        QVERIFY(!m_fake->keychain->get(QStringLiteral("refresh_token")));

        // Signing in again: the first poll fails once more, so the back-off continues.
        fault(statusPath, 503);
        await(m_store->signIn());
        // Three failures from before the sign-out and one from the poll of the sign-in.
        QCOMPARE(m_store->failures(), 4);
        QCOMPARE(m_store->armedDelayMs(), 1'800'000);
    }

    void sleepArmsNothingAndWakeRefreshesOnce()
    {
        // Makes sure that a poll was planned, so its absence after willSleep() means something.
        QVERIFY(m_store->armedDelayMs());
        Q_EMIT m_fake->workspace->willSleep();
        QVERIFY(m_store->asleep());
        QVERIFY(!m_store->armedDelayMs());

        QSignalSpy refreshed(m_store.get(), &StatusStore::refreshed);
        // The clock hasn't moved since the last success, so the refresh comes from waking up and
        // not from the age of the data.
        Q_EMIT m_fake->workspace->didWake();
        QVERIFY(refreshed.wait());
        // As above: nothing marks the end of a second, overlapping refresh.
        QVERIFY(!refreshed.wait(300));
        QCOMPARE(m_demo->requestPaths().count(statusPath), 1);
        QVERIFY(m_store->armedDelayMs());
    }

    void refreshInFlightAcrossSleepArmsNothing()
    {
        // The delay keeps the answer out until after the sleep signal below.
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), statusPath},
                                             {QStringLiteral("delayMs"), 300},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QSignalSpy refreshed(m_store.get(), &StatusStore::refreshed);
        m_store->refresh();
        Q_EMIT m_fake->workspace->willSleep();
        QVERIFY(refreshed.wait());
        // A finished refresh normally plans the next poll. While asleep it must not, or the timer
        // would run in spite of the sleep.
        QVERIFY(!m_store->armedDelayMs());
    }
};

QTEST_GUILESS_MAIN(RefreshTest)
#include "tst_refresh.moc"
