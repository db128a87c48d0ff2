// "config.json": the three required keys, the derived service addresses and the sign-in scope,
// and the optional identity-provider origin read beside them.

#include "BuildSettings.h"
#include "FakePlatform.h"
#include "config/AppConfig.h"
#include "config/Configuration.h"
#include "model/DecodeError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Valid in all three required keys, so a row that changes one of them through completeWith() has
// that change as its sole fault.
const QJsonObject complete{{"clientId", "c1"}, {"apiScope", "api://svc/read"}, {"baseURL", "https://svc.example"}};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `complete` with one key set to `value`, or removed when `value` is undefined.
QByteArray completeWith(const QString &key, const QJsonValue &value)
{
    // Works on a copy, as `complete` is shared by the rows. Undefined and Null differ: for
    // apiScope the first yields a file without the key, the second a file with "apiScope":null.
    QJsonObject object = complete;
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return json(object);
}

} // namespace

// Two readings of the same JSON are held to opposite manners: decodeAppConfig() throws DecodeError
// when a required key is missing or isn't text, while authorityFrom() falls back to the built-in
// origin. The address and scope tests build AppConfig by hand and so don't depend on decoding.
class AppConfigTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("apiScope");
        QTest::addColumn<QString>("baseURL");
        QTest::newRow("the three keys") << json(complete) << QStringLiteral("c1") << QStringLiteral("api://svc/read")
                                        << QStringLiteral("https://svc.example");
        QTest::newRow("an extra key is ignored")
            << completeWith(QStringLiteral("debug"), QJsonObject{{"verbose", true}}) << QStringLiteral("c1")
            << QStringLiteral("api://svc/read") << QStringLiteral("https://svc.example");
        // An empty text is a valid value, unlike a missing key or null. It is expected as
        // QString(), which is null but equals an empty QString in comparisons. The final slash of
        // baseURL stays too and shows up again in the addresses.
        QTest::newRow("texts are kept untrimmed, empty ones too")
            << json({{"clientId", " c1 "}, {"apiScope", ""}, {"baseURL", "https://svc.example/"}})
            << QStringLiteral(" c1 ") << QString() << QStringLiteral("https://svc.example/");
    }

    void decodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, clientId);
        QFETCH(QString, apiScope);
        QFETCH(QString, baseURL);
        const AppConfig config = decodeAppConfig(json);
        QCOMPARE(config.clientId, clientId);
        QCOMPARE(config.apiScope, apiScope);
        QCOMPARE(config.baseURL, baseURL);
    }

    void anyFaultFailsTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path"); // the key the message names; empty for whole-text faults
        QTest::newRow("not JSON") << QByteArray("clientId=c1") << QString();
        QTest::newRow("empty file") << QByteArray() << QString();
        // The list holds a complete object, so this fails for its shape alone; the decoder doesn't
        // look inside for one.
        QTest::newRow("top level is a list") << QJsonDocument(QJsonArray{complete}).toJson() << QString();
        QTest::newRow("apiScope missing")
            << completeWith(QStringLiteral("apiScope"), QJsonValue::Undefined) << QStringLiteral("apiScope");
        QTest::newRow("apiScope null") << completeWith(QStringLiteral("apiScope"), QJsonValue::Null)
                                       << QStringLiteral("apiScope");
        QTest::newRow("clientId given as a number")
            << completeWith(QStringLiteral("clientId"), 1) << QStringLiteral("clientId");
        QTest::newRow("baseURL given as an object")
            << completeWith(QStringLiteral("baseURL"), QJsonObject{{"host", "svc.example"}})
            << QStringLiteral("baseURL");
        QTest::newRow("baseURL given as a list of texts")
            << completeWith(QStringLiteral("baseURL"), QJsonArray{"https://svc.example"}) << QStringLiteral("baseURL");
        // The message names the key that was looked for, clientId, not the similar one that was
        // found.
        QTest::newRow("keys in another letter case are not the keys")
            << json({{"clientid", "c1"}, {"apiScope", "s"}, {"baseURL", "https://svc.example"}})
            << QStringLiteral("clientId");
        QTest::newRow("snake-case keys are not the keys")
            << json({{"clientId", "c1"}, {"apiScope", "s"}, {"base_url", "https://svc.example"}})
            << QStringLiteral("baseURL");
    }

    void anyFaultFailsTheWholeFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        try {
            (void)decodeAppConfig(json);
            QFAIL("the file decoded");
        } catch (const DecodeError &error) {
            if (!path.isEmpty())
                QVERIFY2(error.message().contains(QLatin1Char('"') + path + QLatin1Char('"')),
                         qPrintable(error.message()));
        }
    }

    void addressesAreThePlainConcatenation_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("portal");
        QTest::newRow("no trailing slash")
            << QStringLiteral("https://svc.example") << QStringLiteral("https://svc.example/api/v1/status")
            << QStringLiteral("https://svc.example/api/v1/me") << QStringLiteral("https://svc.example/api/portal");
        // A base ending in a slash and a path beginning with one keep both, giving
        // "//api/v1/status"; neither decoding nor joining trims the base.
        QTest::newRow("a trailing slash doubles the slash")
            << QStringLiteral("https://svc.example/") << QStringLiteral("https://svc.example//api/v1/status")
            << QStringLiteral("https://svc.example//api/v1/me") << QStringLiteral("https://svc.example//api/portal");
        QTest::newRow("a base with a path keeps it") << QStringLiteral("http://127.0.0.1:8080/tenant")
                                                     << QStringLiteral("http://127.0.0.1:8080/tenant/api/v1/status")
                                                     << QStringLiteral("http://127.0.0.1:8080/tenant/api/v1/me")
                                                     << QStringLiteral("http://127.0.0.1:8080/tenant/api/portal");
    }

    void addressesAreThePlainConcatenation()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, status);
        QFETCH(QString, account);
        QFETCH(QString, portal);
        // The members are filled by position: clientId, apiScope, baseURL. All three are QString,
        // so swapping two of them in AppConfig would still compile and put the wrong text here.
        const AppConfig config{QStringLiteral("c1"), QStringLiteral("s"), baseURL};
        QCOMPARE(config.statusURL(), status);
        // address() appends the path it is given, so the caller has to supply the leading slash.
        QCOMPARE(config.address(QStringLiteral("/api/v1/me")), account);
        QCOMPARE(config.portalURL(), portal);
    }

    void scopeAppendsTheStandardScopes_data()
    {
        QTest::addColumn<QString>("apiScope");
        QTest::addColumn<QString>("scope");
        QTest::newRow("an API scope") << QStringLiteral("api://svc/status.read")
                                      << QStringLiteral("api://svc/status.read offline_access openid profile");
        // The standard scopes are appended with a space in front whatever comes before, so an
        // empty API scope leaves that space at the start. offline_access is what asks an OpenID
        // Connect provider for a refresh token.
        QTest::newRow("an empty API scope begins with a space")
            << QString() << QStringLiteral(" offline_access openid profile");
    }

    void scopeAppendsTheStandardScopes()
    {
        QFETCH(QString, apiScope);
        QFETCH(QString, scope);
        const AppConfig config{QStringLiteral("c1"), apiScope, QStringLiteral("https://svc.example")};
        QCOMPARE(config.scope(), scope);
    }

    void authorityIsReadApartFromTheConfiguration_data()
    {
        const QString builtIn = QString::fromLatin1(BuildSettings::defaultAuthority);
        const QString local = QStringLiteral("http://127.0.0.1:9000");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("authority");
        QTest::newRow("given as text") << completeWith(QStringLiteral("authority"), local) << local;
        // With authority as its one key, this is a file that decodeAppConfig() refuses; the origin
        // must be found all the same.
        QTest::newRow("given although the configuration itself is incomplete") << json({{"authority", local}}) << local;
        QTest::newRow("absent is the built-in origin") << json(complete) << builtIn;
        QTest::newRow("null is the built-in origin")
            << completeWith(QStringLiteral("authority"), QJsonValue::Null) << builtIn;
        // A wrong type falls back in silence, where the same mistake in clientId fails the file.
        QTest::newRow("a number is the built-in origin") << completeWith(QStringLiteral("authority"), 9000) << builtIn;
        QTest::newRow("a file that is not JSON is the built-in origin") << QByteArray("authority") << builtIn;
        QTest::newRow("a list at the top level is the built-in origin")
            << QJsonDocument(QJsonArray{QJsonObject{{"authority", local}}}).toJson() << builtIn;
    }

    void authorityIsReadApartFromTheConfiguration()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, authority);
        // With an empty built-in origin the fallback rows would also accept a function that
        // returns an empty text, so this is ruled out first.
        QVERIFY(!QString::fromLatin1(BuildSettings::defaultAuthority).isEmpty());
        QCOMPARE(authorityFrom(json), authority);
    }

    // What a user reads without a working "config.json": a bundle of one's own comes back whole
    // with a reinstall; the package's file is the organisation's, at the end of the bundle's link.
    void missingConfigurationSaysWhatToDo_data()
    {
        // The lines are plain literals, which Qt Test stores in a QString column. `present`
        // matters for the package alone: its two texts differ, the two for an own bundle are the
        // same.
        QTest::addColumn<bool>("systemPackage");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("line");
        QTest::newRow("own bundle, no file") << false << false << "App is missing config.json. Reinstall Quorvane.";
        QTest::newRow("own bundle, unreadable") << false << true << "App is missing config.json. Reinstall Quorvane.";
        QTest::newRow("package, no file") << true << false << "Quorvane needs %1. Ask your IT department to set it up.";
        QTest::newRow("package, unreadable")
            << true << true << "%1 can't be read. Ask your IT department for a working one.";
    }

    void missingConfigurationSaysWhatToDo()
    {
        QFETCH(bool, systemPackage);
        QFETCH(bool, present);
        QFETCH(QString, line);
        TemporaryBundle bundle;
        // Where the link made below points. The test itself puts no file there; the package texts
        // have to name this target, not the link.
        const QString organisations = bundle.location() + QStringLiteral("/etc/quorvane/config.json");
        QVERIFY(QDir().mkpath(bundle.location() + QStringLiteral("/share/quorvane")));
        // QFile::link() takes the target first and the link's name second, and it creates no
        // directories, which is why mkpath() has to come before it.
        QVERIFY(QFile::link(organisations, bundle.location() + QStringLiteral("/share/quorvane/config.json")));
        // `present` is handed in, so the text follows the argument. arg() fills %1 in the package
        // lines; the own-bundle lines have no %1 and come back unchanged, with a warning from Qt
        // in the output.
        QCOMPARE(Configuration::missingText(bundle, present, systemPackage), line.arg(organisations));
        // Checks the same wording through read(), which takes no package flag, so the expected
        // text is made with the build's own constant and with `present` as false.
        if (!systemPackage)
            QCOMPARE(Configuration::read(bundle).missing,
                     Configuration::missingText(bundle, false, BuildSettings::systemPackage));
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "tst_app_config.moc"
