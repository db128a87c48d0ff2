/*
 * Drives Auth against a DemoService that plays the identity platform. Before each test init builds
 * a new service, browser, clock and Auth, while the keychain object outlives them all, so cleanup
 * empties its two entries. Auth's clock moves only when a test changes it, and a fault has to be
 * ordered before the call that is to meet it. Results are read from three sides: what Auth
 * reports, what the keychain holds and which token requests the service recorded.
 */
#include "AutoConsentBrowser.h"
#include "Await.h"
#include "DemoService.h"
#include "auth/Auth.h"
#include "auth/AuthError.h"
#include "platform/linux/BrowserAuthSession.h"
#include "platform/linux/FileRefreshLock.h"
#include "platform/linux/NetworkHttp.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

namespace {

// Code redemption and refresh share this endpoint, so both count as token requests, and a fault on
// it meets whichever comes first unless it names a grant.
const QString tokenPath = QStringLiteral("/organizations/oauth2/v2.0/token");

// The AuthError a coroutine ended with; fails the test when it ended otherwise.
template <typename T>
std::optional<AuthError> authFailure(QCoro::Task<T> task)
{
    // Only an AuthError is turned into a result; an exception of another type passes through to
    // the test.
    try {
        await(std::move(task));
    } catch (const AuthError &error) {
        return error;
    }
    // A task that ends without an error gives nullopt, and it is the caller's QVERIFY that then
    // fails the test.
    return std::nullopt;
}

} // namespace

// The sign-in holder against the demo identity platform: sign-in, the token cache and its
// refresh, and every refusal.
class AuthTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DemoService> m_demo;
    std::shared_ptr<AutoConsentBrowser> m_browser;
    // Shared with the lambda in m_platform, so every Auth built from a copy of that platform sees
    // the same time, and one change moves the clock for all of them.
    std::shared_ptr<QDateTime> m_clock;
    AppConfig m_config;
    Platform m_platform;
    std::unique_ptr<Auth> m_auth;
    // The desktop's credential store: sign-in results are checked where the app keeps them.
    std::shared_ptr<SecretServiceKeychain> m_keychain = std::make_shared<SecretServiceKeychain>();

    int tokenRequests() { return int(m_demo->requestPaths().count(tokenPath)); }
    // Later matches overwrite earlier ones, so the last token request wins. The object is empty
    // when there was none.
    QJsonObject lastTokenForm()
    {
        QJsonObject form;
        for (const QJsonValue &request : m_demo->requests())
            if (request[QStringLiteral("path")] == tokenPath)
                form = request[QStringLiteral("form")].toObject();
        return form;
    }
    // The reset clears the recorded requests, so a test counts only those it causes itself: one
    // refresh after this call makes tokenRequests() 1, not 2. Tests that inspect the sign-in's own
    // request call m_auth->signIn() directly instead.
    void signIn()
    {
        await(m_auth->signIn());
        m_demo->control(QStringLiteral("reset"));
    }
    // The next token request answers with this status and JSON body.
    void tokenFault(int status, const QJsonObject &json, const QString &grant = {})
    {
        // With times at 1 the fault is used up by one request, and a second one gets the service's
        // normal answer. Several tests depend on that second answer.
        QJsonObject fault{{QStringLiteral("path"), tokenPath},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("json"), json},
                          {QStringLiteral("times"), 1}};
        // Without a grant the fault applies to code redemption and refresh alike.
        if (!grant.isEmpty())
            fault.insert(QStringLiteral("grant"), grant);
        QCOMPARE(m_demo->control(QStringLiteral("fault"), fault), 200);
    }

private Q_SLOTS:
    // Sets every part of m_platform the tests use except refreshLock, which stays empty unless a
    // test assigns one.
    void init()
    {
        m_demo = std::make_unique<DemoService>();
        m_browser = std::make_shared<AutoConsentBrowser>();
        m_clock = std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc());
        m_config = AppConfig{QStringLiteral("quorvane-tests"), QStringLiteral("api://quorvane-demo/status.read"),
                             m_demo->baseURL()};
        m_platform.keychain = m_keychain;
        m_platform.http = std::make_shared<NetworkHttp>();
        m_platform.webAuth = m_browser;
        // Captures the shared clock and not the test object, so copies of the platform held by
        // other Auth objects keep reading the current value.
        m_platform.now = [clock = m_clock] { return *clock; };
        m_auth = std::make_unique<Auth>(m_config, m_demo->baseURL(), m_platform);
    }

    // Auth goes first, while the service it talks to still runs. The refresh lock is dropped
    // because init doesn't replace it and its file lay in a test's temporary folder. The keychain
    // entries outlive Auth, so if they stayed, the next test would begin signed in.
    void cleanup()
    {
        m_auth.reset();
        m_platform.refreshLock.reset();
        m_demo.reset();
        m_keychain->remove(QStringLiteral("refresh_token"));
        m_keychain->remove(QStringLiteral("username"));
    }

    void signInStoresTheRefreshTokenAndName()
    {
        await(m_auth->signIn());
        QCOMPARE(m_auth->username(), QStringLiteral("dana@contoso.example"));
        QCOMPARE(m_keychain->get(QStringLiteral("username")), QStringLiteral("dana@contoso.example"));
        QVERIFY(m_keychain->get(QStringLiteral("refresh_token")));

        // The request log is still whole here, since m_auth->signIn() was called without the
        // helper's reset.
        const QJsonObject form = lastTokenForm();
        QCOMPARE(form[QStringLiteral("grant_type")], QStringLiteral("authorization_code"));
        QCOMPARE(form[QStringLiteral("redirect_uri")], QStringLiteral("quorvaneapp://auth"));
        QCOMPARE(form[QStringLiteral("client_id")], QStringLiteral("quorvane-tests"));
        QCOMPARE(form[QStringLiteral("scope")],
                 QStringLiteral("api://quorvane-demo/status.read offline_access openid profile"));
        const QString verifier = form[QStringLiteral("code_verifier")].toString();
        // 64 bytes are 512 bits, which at 6 bits a character take 86 characters of base64url
        // without padding.
        QCOMPARE(verifier.size(), 86);
        QVERIFY(!verifier.contains(QLatin1Char('=')) && !verifier.contains(QLatin1Char('+'))
                && !verifier.contains(QLatin1Char('/')));
    }

    // Compares the raw query text, so the order and the escaping are fixed along with the values.
    // The redirect address keeps its colon and slashes here, while the form body escapes them.
    void authorizationRequestHasNineParametersInOrder()
    {
        await(m_auth->signIn());
        const QUrl request = m_browser->lastRequest;
        QCOMPARE(request.toString(QUrl::RemoveQuery),
                 m_demo->baseURL() + QStringLiteral("/organizations/oauth2/v2.0/authorize"));
        const QStringList pairs = request.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        QCOMPARE(pairs.size(), 9);
        QCOMPARE(pairs.at(0), QStringLiteral("client_id=quorvane-tests"));
        QCOMPARE(pairs.at(1), QStringLiteral("response_type=code"));
        QCOMPARE(pairs.at(2), QStringLiteral("redirect_uri=quorvaneapp://auth"));
        QCOMPARE(pairs.at(3), QStringLiteral("response_mode=query"));
        QCOMPARE(pairs.at(4),
                 QStringLiteral("scope=api://quorvane-demo/status.read%20offline_access%20openid%20profile"));
        QVERIFY(pairs.at(5).startsWith(QLatin1String("code_challenge=")));
        // The challenge is a SHA-256 digest: 32 bytes are 256 bits, which take 43 characters
        // without padding.
        QCOMPARE(pairs.at(5).size(), int(qstrlen("code_challenge=")) + 43);
        QCOMPARE(pairs.at(6), QStringLiteral("code_challenge_method=S256"));
        QVERIFY(pairs.at(7).startsWith(QLatin1String("state=")));
        // 22 characters without padding hold 16 bytes.
        QCOMPARE(pairs.at(7).size(), int(qstrlen("state=")) + 22);
        QCOMPARE(pairs.at(8), QStringLiteral("prompt=select_account"));
    }

    // The pair is the published PKCE example. The digest is taken over the verifier's characters
    // as they stand, not over the bytes they would decode to, and is written in base64url without
    // padding.
    void codeChallengeFollowsTheStandardVector()
    {
        QCOMPARE(Auth::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    // The two first rows lie one second apart on either side of the margin: with exactly 120 s
    // left the token already counts as used up.
    void warmTokenIsReusedUntilTheMargin_data()
    {
        QTest::addColumn<int>("secondsBeforeExpiry");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("121 s left: cached") << 121 << 0;
        QTest::newRow("120 s left: refreshed") << 120 << 1;
        QTest::newRow("expired: refreshed") << -5 << 1;
    }

    // For the first row the clock moves 3600 - 121 = 3479 s, which leaves 121 s and sends no
    // request. One second more leaves 120 s and costs one refresh.
    void warmTokenIsReusedUntilTheMargin()
    {
        QFETCH(int, secondsBeforeExpiry);
        signIn(); // the demo service issues tokens for 3600 s
        const QString first = await(m_auth->token());
        *m_clock = m_clock->addSecs(3600 - secondsBeforeExpiry);
        const QString second = await(m_auth->token());
        QTEST(tokenRequests(), "refreshes");
        // The token may differ only if a request was sent, and must differ if one was.
        QCOMPARE(first == second, tokenRequests() == 0);
    }

    void refreshRotatesTheStoredToken()
    {
        signIn();
        const auto original = m_keychain->get(QStringLiteral("refresh_token"));
        *m_clock = m_clock->addSecs(3600);
        await(m_auth->token());
        const QJsonObject form = lastTokenForm();
        QCOMPARE(form[QStringLiteral("grant_type")], QStringLiteral("refresh_token"));
        // The refresh has to spend the token that was stored before it, and the check below then
        // finds its successor in the keychain.
        QCOMPARE(form[QStringLiteral("refresh_token")].toString(), *original);
        QVERIFY(m_keychain->get(QStringLiteral("refresh_token")) != original);
    }

    void overlappingCallsShareOneRefresh()
    {
        signIn();
        *m_clock = m_clock->addSecs(3600);
        // A QCoro task starts running when it is called, so both calls are under way before either
        // is awaited. The second has to join the first one's refresh; one of its own would show as
        // a second token request.
        QCoro::Task<QString> first = m_auth->token();
        QCoro::Task<QString> second = m_auth->token();
        const QString a = await(std::move(first));
        const QString b = await(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(tokenRequests(), 1);
        QVERIFY(m_keychain->get(QStringLiteral("refresh_token")));
    }

    void refreshAnsweredAfterSignOutIsNotKept()
    {
        signIn();
        *m_clock = m_clock->addSecs(3600);
        // The delay keeps the answer back, so the refresh can't be over before the sign-out.
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), tokenPath},
                                             {QStringLiteral("delayMs"), 200},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QCoro::Task<QString> pending = m_auth->token();
        // No event loop runs between the two calls, so the sign-out always lands while the refresh
        // is still waiting.
        m_auth->signOut();
        const auto failure = authFailure(std::move(pending));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), AuthError::Case::notSignedIn);
        QVERIFY(!m_keychain->get(QStringLiteral("refresh_token")));
        QVERIFY(!m_auth->username());
        QVERIFY(!m_auth->signedIn());
        // The late answer must not have left a usable token in memory either.
        QCOMPARE(authFailure(m_auth->token())->kind(), AuthError::Case::notSignedIn);
    }

    void lifetimeDefaultsToAnHour_data()
    {
        QTest::addColumn<QJsonValue>("expiresIn");
        // Undefined stands for leaving the field out of the answer altogether.
        QTest::newRow("expires_in missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("expires_in as text") << QJsonValue(QStringLiteral("60"));
    }

    void lifetimeDefaultsToAnHour()
    {
        QFETCH(QJsonValue, expiresIn);
        signIn();
        QJsonObject answer{{QStringLiteral("access_token"), QStringLiteral("fixed")}};
        if (!expiresIn.isUndefined())
            answer.insert(QStringLiteral("expires_in"), expiresIn);
        *m_clock = m_clock->addSecs(4000);
        // The clock is already 4000 s on, past the first token's 3600 s, so the next call has to
        // refresh and meets this answer.
        tokenFault(200, answer);
        QCOMPARE(await(m_auth->token()), QStringLiteral("fixed"));
        *m_clock = m_clock->addSecs(3600 - 121);
        // 3479 s later an hour's lifetime has 121 s left, so the token is still reused. Had the
        // text "60" been read as 60 seconds, it would have been inside the margin from the start,
        // and a second request would have been sent.
        QCOMPARE(await(m_auth->token()), QStringLiteral("fixed"));
        QCOMPARE(tokenRequests(), 1);
        // The fixed answer carried no refresh token: the stored one stays.
        QVERIFY(m_keychain->get(QStringLiteral("refresh_token")));
    }

    // The large rows don't fit a count of seconds: a signed 64-bit number ends near 9.22e18, so
    // 9.3e18 and 1e300 have to be limited before they are converted.
    void absurdLifetimesAreClamped_data()
    {
        QTest::addColumn<double>("expiresIn");
        QTest::addColumn<int>("kept"); // seconds of lifetime the token is reused for; 0: not at all
        QTest::newRow("zero is within the margin") << 0.0 << 0;
        QTest::newRow("-1e300 is within the margin") << -1e300 << 0;
        QTest::newRow("an hour less a second is kept as given") << 3599.0 << 3599;
        QTest::newRow("two days are one day") << 172800.0 << 86400;
        QTest::newRow("9.3e18 is one day") << 9.3e18 << 86400;
        QTest::newRow("1e300 is one day") << 1e300 << 86400;
    }

    void absurdLifetimesAreClamped()
    {
        QFETCH(double, expiresIn);
        QFETCH(int, kept);
        signIn();
        *m_clock = m_clock->addSecs(4000);
        tokenFault(
            200,
            {{QStringLiteral("access_token"), QStringLiteral("fixed")}, {QStringLiteral("expires_in"), expiresIn}});
        QCOMPARE(await(m_auth->token()), QStringLiteral("fixed"));
        // Lifetimes inside the margin skip this block, because their token is spent as soon as it
        // is issued and the very next call must refresh.
        if (kept > 0) {
            // Both steps count from the moment of issue. For the two-day row, cut to 86400 s, the
            // token is still reused after 86279 s, with 121 s left, and is refreshed after 86281
            // s, with 119 s left.
            const QDateTime issued = *m_clock;
            *m_clock = issued.addSecs(kept - 121);
            QCOMPARE(await(m_auth->token()), QStringLiteral("fixed"));
            QCOMPARE(tokenRequests(), 1);
            *m_clock = issued.addSecs(kept - 119);
        }
        // The fault served one request only, so this refresh gets a real token from the service.
        // It can succeed because the fixed answer carried no refresh token and the stored one was
        // kept.
        QVERIFY(await(m_auth->token()) != QStringLiteral("fixed"));
        QCOMPARE(tokenRequests(), 2);
    }

    // These two error codes end the sign-in when a refresh meets them; otherRefusalsKeepTheSignIn
    // covers refusals that don't.
    void refusedRefreshSignsOut_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("invalid_grant") << QStringLiteral("invalid_grant");
        QTest::newRow("interaction_required") << QStringLiteral("interaction_required");
    }

    void refusedRefreshSignsOut()
    {
        QFETCH(QString, error);
        signIn();
        *m_clock = m_clock->addSecs(3600);
        tokenFault(400,
                   {{QStringLiteral("error"), error},
                    {QStringLiteral("error_description"), QStringLiteral("AADSTS700082: expired")}});
        const auto failure = authFailure(m_auth->token());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), AuthError::Case::expired);
        QVERIFY(!m_keychain->get(QStringLiteral("refresh_token")));
        QVERIFY(!m_keychain->get(QStringLiteral("username")));
        QVERIFY(!m_auth->username());
        // The first call reports an expired sign-in. Once its entries are gone, a further call
        // finds nothing stored and reports notSignedIn.
        QCOMPARE(authFailure(m_auth->token())->kind(), AuthError::Case::notSignedIn);
    }

    void otherRefusalsKeepTheSignIn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("description");
        QTest::newRow("first line of a CRLF description")
            << 400
            << QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_client")},
                           {QStringLiteral("error_description"),
                            QStringLiteral("AADSTS7000215: Bad secret.\r\nTrace ID: 1\r\nCorrelation ID: 2")}}
            << QStringLiteral("AADSTS7000215: Bad secret.");
        // Only a carriage return followed by a line feed ends the first line, so this text comes
        // through whole.
        QTest::newRow("a bare line feed does not split")
            << 400 << QJsonObject{{QStringLiteral("error_description"), QStringLiteral("one\ntwo")}}
            << QStringLiteral("one\ntwo");
        QTest::newRow("no description") << 500 << QJsonObject{{QStringLiteral("error"), QStringLiteral("server_error")}}
                                        << QStringLiteral("Sign-in failed");
        // Success is judged by the access token and not by the status alone, so a 200 without one
        // is a refusal as well.
        QTest::newRow("200 without an access token")
            << 200 << QJsonObject{{QStringLiteral("token_type"), QStringLiteral("Bearer")}}
            << QStringLiteral("Sign-in failed");
        // The code AADSTS65001 replaces the platform's text with advice on what to do.
        QTest::newRow("admin approval code is made friendly")
            << 400
            << QJsonObject{{QStringLiteral("error_description"),
                            QStringLiteral("AADSTS65001: The user or administrator has not consented.")}}
            << QStringLiteral(
                   "Your organization requires an administrator to approve Quorvane first. Ask a Global Administrator "
                   "to sign in once (in the app or the web portal). That approves it for everyone.");
    }

    void otherRefusalsKeepTheSignIn()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        signIn();
        // Kept to show that the refusal neither removed nor replaced the stored token.
        const auto stored = m_keychain->get(QStringLiteral("refresh_token"));
        *m_clock = m_clock->addSecs(3600);
        tokenFault(status, answer);
        const auto failure = authFailure(m_auth->token());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), AuthError::Case::server);
        QTEST(failure->description(), "description");
        QCOMPARE(m_keychain->get(QStringLiteral("refresh_token")), stored);
        QCOMPARE(m_auth->username(), QStringLiteral("dana@contoso.example"));
        QVERIFY(m_auth->signedIn());
    }

    // Signed in exactly while a refresh token is stored, announced on each change.
    void signedInFollowsTheStoredSignIn()
    {
        QVERIFY(!m_auth->signedIn());
        QSignalSpy changed(m_auth.get(), &Auth::signedInChanged);
        signIn();
        QVERIFY(m_auth->signedIn());
        QCOMPARE(changed.count(), 1);
        Auth next(m_config, m_demo->baseURL(), m_platform);
        // The stored sign-in is loaded after construction, so signedIn() is read only once ready()
        // has finished.
        await(next.ready());
        QVERIFY(next.signedIn());

        // A refresh token gone behind its back ends the sign-in at the next token request.
        m_keychain->remove(QStringLiteral("refresh_token"));
        *m_clock = m_clock->addSecs(3600);
        // With the cached token out of date, the call has to go to the keychain, where it finds
        // the entry gone.
        QCOMPARE(authFailure(m_auth->token())->kind(), AuthError::Case::notSignedIn);
        QVERIFY(!m_auth->signedIn());
        QCOMPARE(changed.count(), 2);

        signIn();
        m_auth->signOut();
        QVERIFY(!m_auth->signedIn());
        // Two signals had come before; the new sign-in and the sign-out add one each.
        QCOMPARE(changed.count(), 4);
        QVERIFY(!Auth(m_config, m_demo->baseURL(), m_platform).signedIn());
    }

    // A sign-in is under way while the browser has it; cancelling through Auth ends it.
    void cancelEndsASignInUnderWay()
    {
        // A copy, so that only the Auth of this test gets the session that waits.
        Platform platform = m_platform;
        platform.webAuth =
            std::make_shared<BrowserAuthSession>([](const QUrl &, const std::function<void()> &) { return true; });
        Auth auth(m_config, m_demo->baseURL(), platform);
        QSignalSpy underWay(&auth, &Auth::signingInChanged);
        bool waitingWhenCancelled = false;
        // The timer fires only when await runs the event loop, and by then signIn has started and
        // is waiting. The opener claims to have shown the page but never answers, so nothing
        // except the cancel can end the wait.
        QTimer::singleShot(0, &auth, [&auth, &waitingWhenCancelled] {
            waitingWhenCancelled = auth.signingIn();
            auth.cancelSignIn();
        });

        const auto failure = authFailure(auth.signIn());

        QVERIFY(waitingWhenCancelled);
        QVERIFY(failure);
        QCOMPARE(failure->kind(), AuthError::Case::cancelled);
        QVERIFY(!auth.signingIn());
        // One change when the sign-in starts and one when it ends.
        QCOMPARE(underWay.count(), 2);
        QVERIFY(!auth.signedIn());
    }

    void nonJsonAnswerChangesNothing()
    {
        signIn();
        // Kept to recognise the cached token again after the failed refresh.
        const QString warm = await(m_auth->token());
        *m_clock = m_clock->addSecs(3600);
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), tokenPath},
                                             {QStringLiteral("status"), 200},
                                             {QStringLiteral("body"), QStringLiteral("<html>")},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QCOMPARE(authFailure(m_auth->token())->description(), QStringLiteral("Sign-in failed"));
        *m_clock = m_clock->addSecs(-3600); // the cached token is still the old one
        // With the clock back at its old time the first token is valid again. Getting it shows
        // that the failed answer left the cache alone.
        QCOMPARE(await(m_auth->token()), warm);
    }

    // A refresh that meets invalid_grant ends the sign-in as expired. During code redemption the
    // same error is an ordinary refusal and shows the first line of the platform's description.
    void codeRedemptionRefusalIsNotExpiry()
    {
        tokenFault(400,
                   {{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                    {QStringLiteral("error_description"),
                     QStringLiteral("AADSTS70008: The code has expired.\r\nTrace ID: x")}});
        const auto failure = authFailure(m_auth->signIn());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), AuthError::Case::server);
        QCOMPARE(failure->description(), QStringLiteral("AADSTS70008: The code has expired."));
    }

    void failedSignInKeepsAnEarlierSignIn()
    {
        signIn();
        const auto stored = m_keychain->get(QStringLiteral("refresh_token"));
        // The cancel comes after a complete sign-in, so there is a token and a name that the
        // failed attempt could have destroyed.
        m_browser->cancel = true;
        QCOMPARE(authFailure(m_auth->signIn())->kind(), AuthError::Case::cancelled);
        QCOMPARE(m_keychain->get(QStringLiteral("refresh_token")), stored);
        QCOMPARE(m_auth->username(), QStringLiteral("dana@contoso.example"));
    }

    // A code redeemed without a refresh token would be a sign-in the next start has lost: it
    // fails, keeps nothing, and an earlier sign-in stays as it was.
    void signInWithoutRefreshTokenKeepsNothing_data()
    {
        QTest::addColumn<bool>("signedInBefore");
        QTest::newRow("first sign-in") << false;
        QTest::newRow("signed in before") << true;
    }

    void signInWithoutRefreshTokenKeepsNothing()
    {
        QFETCH(bool, signedInBefore);
        if (signedInBefore)
            signIn();
        // In the first row both values are empty, so the same comparisons at the end show that
        // nothing was written there and that nothing was changed in the second row.
        const auto stored = m_keychain->get(QStringLiteral("refresh_token"));
        const auto name = m_keychain->get(QStringLiteral("username"));
        // A well-formed ID token naming someone else: not even the name may be kept.
        const QString idToken = QStringLiteral("e30.") + Auth::base64url(R"({"preferred_username":"eve@example.com"})")
            + QStringLiteral(".sig");
        // Tied to the authorization code grant, so the fault can only be spent on the code
        // redemption.
        tokenFault(200,
                   {{QStringLiteral("token_type"), QStringLiteral("Bearer")},
                    {QStringLiteral("access_token"), QStringLiteral("a")},
                    {QStringLiteral("expires_in"), 3600},
                    {QStringLiteral("id_token"), idToken}},
                   QStringLiteral("authorization_code"));

        const auto failure = authFailure(m_auth->signIn());
        QVERIFY(failure);
        QCOMPARE(failure->description(),
                 QStringLiteral("The identity platform granted no lasting sign-in. Ask your IT "
                                "department to allow offline access for Quorvane."));
        QCOMPARE(m_keychain->get(QStringLiteral("refresh_token")), stored);
        QCOMPARE(m_keychain->get(QStringLiteral("username")), name);
        QCOMPARE(m_auth->signedIn(), signedInBefore);
        QCOMPARE(m_auth->username(), name);
    }

    // Another process rotated the stored token while this one's refresh, with the old token, was
    // on its way: the refusal must not delete the winner's token, which is tried instead.
    void refusalOfATokenReplacedMeanwhileKeepsTheSignIn()
    {
        // A second Auth on the same keychain plays the other process. Its sign-in yields another
        // valid refresh token, which is put into the keychain later.
        Auth other(m_config, m_demo->baseURL(), m_platform);
        await(other.signIn());
        const auto otherToken = m_keychain->get(QStringLiteral("refresh_token"));
        // Overwrites the other token in the keychain, so the refresh below starts out with this
        // holder's own.
        signIn(); // stores a token of its own
        *m_clock = m_clock->addSecs(3600);
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), tokenPath},
                                             {QStringLiteral("status"), 400},
                                             {QStringLiteral("json"),
                                              QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}},
                                             {QStringLiteral("delayMs"), 2000},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QCoro::Task<QString> refresh = m_auth->token();
        // Once the request is recorded, the old token has been sent. The 2000 ms delay leaves time
        // to swap the stored one before the refusal arrives; swapped any earlier, the refresh
        // might have read the new token at once.
        QTRY_COMPARE_WITH_TIMEOUT(tokenRequests(), 1, 30000);
        QVERIFY(m_keychain->set(*otherToken, QStringLiteral("refresh_token")));

        QVERIFY(!await(std::move(refresh)).isEmpty());
        QVERIFY(m_auth->signedIn());
        // The refused request, then one more with the token found in the keychain.
        QCOMPARE(tokenRequests(), 2);
        QCOMPARE(lastTokenForm()[QStringLiteral("refresh_token")].toString(), *otherToken);
        const auto successor = m_keychain->get(QStringLiteral("refresh_token"));
        // The retry spent the other holder's token, so its replacement has to be stored in turn.
        QVERIFY(successor && successor != otherToken);
    }

    // Two processes refresh at the same moment against a platform that takes a second use of a
    // rotated token as theft and revokes the sign-in: under the user's refresh lock the second
    // one reads the first one's successor and both stay signed in.
    void twoHoldersRefreshingAtOnceStaySignedIn()
    {
        const QTemporaryDir folder;
        // Set before either Auth is built, because both take the lock from the platform they are
        // given.
        m_platform.refreshLock = std::make_shared<FileRefreshLock>(folder.filePath(QStringLiteral("refresh.lock")));
        Auth first(m_config, m_demo->baseURL(), m_platform);
        await(first.signIn());
        Auth second(m_config, m_demo->baseURL(), m_platform);
        // The second holder doesn't sign in itself; it has to finish loading the first one's
        // stored sign-in.
        await(second.ready());
        // The first holder signed in without the helper, so its token request is cleared here to
        // let the count below start at zero.
        m_demo->control(QStringLiteral("reset"));
        *m_clock = m_clock->addSecs(3600);
        // Slows the first refresh, so the second holder asks while that one is still under way.
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), tokenPath},
                                             {QStringLiteral("delayMs"), 300},
                                             {QStringLiteral("times"), 1}}),
                 200);

        QCoro::Task<QString> a = first.token();
        QCoro::Task<QString> b = second.token();
        QVERIFY(!await(std::move(a)).isEmpty());
        QVERIFY(!await(std::move(b)).isEmpty());
        QVERIFY(first.signedIn() && second.signedIn());
        // One refresh for each holder: they share the stored refresh token but not the access
        // token, so the second still needs a request of its own after its wait.
        QCOMPARE(tokenRequests(), 2);

        // The stored token still works: the sign-in was never revoked.
        *m_clock = m_clock->addSecs(3600);
        // An hour on, the cached access token is out of date, so this call has to spend the stored
        // refresh token.
        QVERIFY(!await(first.token()).isEmpty());
        QVERIFY(m_keychain->get(QStringLiteral("refresh_token")));
    }

    // A platform that granted less than the scope asked (offline_access without a consent
    // prompt) refuses a refresh asking for all of it; the refresh is asked once more without a
    // scope. (The standard server of tst_oidc_sign_in then grants it; the demo platform, like the
    // one it plays, wants a scope and refuses, which keeps the sign-in.)
    void refreshRefusedForItsScopeIsAskedWithout()
    {
        signIn();
        *m_clock = m_clock->addSecs(3600);
        // Only the first refresh is refused for its scope; the repeat gets the service's own
        // answer.
        tokenFault(400, {{QStringLiteral("error"), QStringLiteral("invalid_scope")}}, QStringLiteral("refresh_token"));
        QCOMPARE(authFailure(m_auth->token())->kind(), AuthError::Case::server);
        // Exactly one repeat: the second refusal is reported and not tried again.
        QCOMPARE(tokenRequests(), 2);
        QVERIFY(!lastTokenForm().contains(QStringLiteral("scope")));
        QVERIFY(m_auth->signedIn());
    }

    // Destroyed while its refresh waits for the token endpoint: the answer finds nothing to
    // touch (ASan reports any use of the freed object).
    void destroyedWhileRefreshing()
    {
        signIn();
        *m_clock = m_clock->addSecs(3600);
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), tokenPath},
                                             {QStringLiteral("delayMs"), 2000},
                                             {QStringLiteral("times"), 1}}),
                 200);
        QCoro::Task<QString> pending = m_auth->token();
        // Waits until the request has reached the service, so that Auth is destroyed in the middle
        // of it and not before it began.
        QTRY_COMPARE_WITH_TIMEOUT(tokenRequests(), 1, 30000);
        m_auth.reset();
        // The waiting caller must still get an ending, here cancelled; a task that never finished
        // would leave await hanging.
        QCOMPARE(authFailure(std::move(pending))->kind(), AuthError::Case::cancelled);
    }

    void noStoredRefreshToken()
    {
        QCOMPARE(authFailure(m_auth->token())->kind(), AuthError::Case::notSignedIn);
        // With nothing stored, the refusal is decided without asking the service.
        QCOMPARE(tokenRequests(), 0);
    }

    void callbackRules_data()
    {
        QTest::addColumn<QString>("rewrite"); // %1 = the real code, %2 = the real state
        QTest::addColumn<QString>("description");
        // The error is looked at before the code and the state, so a callback that would otherwise
        // sign in still fails with its description.
        QTest::newRow("error with description wins over a good state and code") << QStringLiteral(
            "quorvaneapp://auth?code=%1&state=%2&error=access_denied&error_description=The%20user%20said%20no")
                                                                                << QStringLiteral("The user said no");
        QTest::newRow("error without description")
            << QStringLiteral("quorvaneapp://auth?code=%1&state=%2&error=access_denied")
            << QStringLiteral("access_denied");
        QTest::newRow("state differs in one character")
            << QStringLiteral("quorvaneapp://auth?code=%1&state=%2x") << QStringLiteral("Invalid sign-in response");
        QTest::newRow("no state") << QStringLiteral("quorvaneapp://auth?code=%1")
                                  << QStringLiteral("Invalid sign-in response");
        QTest::newRow("no code") << QStringLiteral("quorvaneapp://auth?state=%2")
                                 << QStringLiteral("Invalid sign-in response");
        // The added plus counts as a character of the state, which then no longer matches. In the
        // error texts below, a plus is read as a space.
        QTest::newRow("plus stays a plus")
            << QStringLiteral("quorvaneapp://auth?code=%1&state=%2+") << QStringLiteral("Invalid sign-in response");
        QTest::newRow("plus in the description is a space") << QStringLiteral(
            "quorvaneapp://"
            "auth?code=%1&state=%2&error=invalid_request&error_description=AADSTS900144:+The+request%3Dbody")
                                                            << QStringLiteral("AADSTS900144: The request=body");
        QTest::newRow("plus in the error is a space")
            << QStringLiteral("quorvaneapp://auth?code=%1&state=%2&error=odd+error") << QStringLiteral("odd error");
    }

    void callbackRules()
    {
        QFETCH(QString, rewrite);
        // Takes the code and state from the genuine callback, so a row fails only for what it
        // changes.
        m_browser->tamper = [rewrite](const QUrl &callback) {
            const QUrlQuery query(callback);
            // The form with two arguments fills %1 and %2 in one pass. The %20 and %3D in the
            // descriptions look like higher markers and are left as they are.
            return QUrl(rewrite.arg(query.queryItemValue(QStringLiteral("code")),
                                    query.queryItemValue(QStringLiteral("state"))));
        };
        const auto failure = authFailure(m_auth->signIn());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), AuthError::Case::server);
        QTEST(failure->description(), "description");
        // A bad callback is refused before its code is sent to the token endpoint.
        QCOMPARE(tokenRequests(), 0);
        QVERIFY(!m_keychain->get(QStringLiteral("refresh_token")));
    }

    void firstOfADuplicateStateCounts()
    {
        m_browser->tamper = [](const QUrl &callback) {
            // The genuine state comes first and the appended one would not match, so the sign-in
            // succeeds only if the first is used.
            return QUrl(callback.toString() + QStringLiteral("&state=other"));
        };
        await(m_auth->signIn());
        QVERIFY(m_keychain->get(QStringLiteral("refresh_token")));
    }

    void formEscaping_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("redirect address")
            << QStringLiteral("quorvaneapp://auth") << QStringLiteral("quorvaneapp%3A%2F%2Fauth");
        QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("a%20b");
        QTest::newRow("plus and equals") << QStringLiteral("a+b=c") << QStringLiteral("a%2Bb%3Dc");
        QTest::newRow("unreserved marks") << QStringLiteral("-._~") << QStringLiteral("-._~");
        // Letters and digits outside ASCII pass unescaped, unlike in plain percent-encoding.
        QTest::newRow("letters and digits of any script") << QStringLiteral("Zoë٣") << QStringLiteral("Zoë٣");
        // The rocket is two UTF-16 units in a QString. They have to be encoded together to give
        // these four bytes; taken singly, neither half has a valid UTF-8 form.
        QTest::newRow("emoji as UTF-8 bytes") << QStringLiteral("🚀") << QStringLiteral("%F0%9F%9A%80");
    }

    void formEscaping()
    {
        QFETCH(QString, value);
        QTEST(Auth::formEscape(value), "escaped");
    }

    void idTokenClaims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::optional<QString>>("name");
        // Only the payload varies between rows. The fixed ending will do, because claim() reads
        // the middle piece and not the signature.
        const auto token = [](const QByteArray &payload) {
            return QStringLiteral("eyJhbGciOiJub25lIn0.") + Auth::base64url(payload) + QStringLiteral(".sig");
        };
        QTest::newRow("payload needing two pad characters")
            << token(R"({"preferred_username":"ab"})") << std::optional<QString>(QStringLiteral("ab"));
        QTest::newRow("claim missing") << token(R"({"name":"Dana"})") << std::optional<QString>();
        QTest::newRow("claim not text") << token(R"({"preferred_username":7})") << std::optional<QString>();
        QTest::newRow("one piece only") << QStringLiteral("abc") << std::optional<QString>();
        QTest::newRow("payload not base64") << QStringLiteral("a.!!!!.c") << std::optional<QString>();
        // Valid base64 and valid JSON, but an array has no claims to look up.
        QTest::newRow("payload not an object") << token("[1]") << std::optional<QString>();
    }

    void idTokenClaims()
    {
        QFETCH(QString, token);
        // Broken input gives an empty optional just as a missing claim does, so a caller can't
        // tell the two apart.
        QTEST(Auth::claim(QStringLiteral("preferred_username"), token), "name");
    }
};

QTEST_GUILESS_MAIN(AuthTest)
#include "tst_auth.moc"
