// The status document decoder, severities and the derived values of a provider.

#include "model/DecodeError.h"
#include "model/StatusResponse.h"

#include <QFile>
#include <QtTest>

namespace {

// Makes an optional text comparable and printable in one string: quotes mark a present text, so an
// empty one reads "" and cannot be taken for "(absent)".
QString shown(const std::optional<QString> &text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("(absent)");
}

// The argument is pasted between the brackets unchecked, so it may be several providers joined by
// commas, something that is no provider, or broken JSON.
QByteArray withProvider(const QByteArray &provider)
{
    return R"({"providers": [)" + provider + R"(], "active_incidents": []})";
}

QByteArray withIncident(const QByteArray &incident)
{
    return R"({"providers": [], "active_incidents": [)" + incident + "]}";
}

// Unlike the two above, the argument is the whole value, brackets included, so that a history of
// the wrong type can be written too.
QByteArray withHistory(const QByteArray &history)
{
    return R"({"providers": [], "active_incidents": [], "history": )" + history + "}";
}

// Has no optional key and stands first in its row, so the error must come from the provider after
// it, at index 1.
const QByteArray goodProvider = R"({"key": "a", "name": "A", "state": "operational", "open": []})";

} // namespace

// The tests feed bytes to decodeStatusResponse() and compare the decoded values, or the message of
// the DecodeError it throws; the severity and identity tests call the model's functions directly.
// Rows of a _data slot go to the slot of the same name. A failed QCOMPARE or QVERIFY returns from
// the slot, so a check placed before a dereference guards it.
class StatusDocumentTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both lists are required, even when empty; the other top-level members may be left out, and
    // then have to read as absent and not as an empty value.
    void emptyListsDecodeWithEveryOptionalMemberEmpty()
    {
        const StatusResponse status = decodeStatusResponse(R"({"providers": [], "active_incidents": []})");
        QVERIFY(status.providers.isEmpty());
        QVERIFY(status.activeIncidents.isEmpty());
        QCOMPARE(shown(status.lastRun), QStringLiteral("(absent)"));
        QCOMPARE(shown(status.user), QStringLiteral("(absent)"));
        QVERIFY(!status.channels);
        QVERIFY(!status.history);
    }

    void everyMemberIsTakenExactlyAndUnknownKeysAreIgnored()
    {
        // The build has to define QUORVANE_SOURCE_DIR as a string literal, since the compiler
        // joins it with the path.
        QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/tests/fixtures/status-every-member.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const StatusResponse status = decodeStatusResponse(file.readAll());

        // Times stay text as received, all six decimals included; nothing here parses or reformats
        // them.
        QCOMPARE(shown(status.lastRun), QStringLiteral("\"2025-03-14T09:26:53.589793Z\""));
        // The fallback list differs from the expected one, so absent channels fail the comparison.
        // The second channel is an empty text and still counts as an entry.
        QCOMPARE(status.channels.value_or(QStringList{QStringLiteral("(absent)")}),
                 (QStringList{QStringLiteral("teams"), QString()}));
        // The spaces at both ends are part of the value: the decoder doesn't trim.
        QCOMPARE(shown(status.user), QStringLiteral("\" alex@contoso.example \""));

        QCOMPARE(status.providers.size(), 2);
        const Provider &aws = status.providers.at(0);
        QCOMPARE(aws.key, QStringLiteral("aws"));
        QCOMPARE(aws.name, QStringLiteral("AWS"));
        QCOMPARE(shown(aws.page), QStringLiteral("\"https://status.aws.example\""));
        QCOMPARE(aws.state, QStringLiteral("incident"));
        QCOMPARE(shown(aws.lastError), QStringLiteral("(absent)"));
        QCOMPARE(shown(aws.lastOk), QStringLiteral("\"2025-03-14T09:25:00Z\""));
        QCOMPARE(aws.open.size(), 2);
        QCOMPARE(aws.open.at(0).title, QStringLiteral("EC2 degraded"));
        QCOMPARE(shown(aws.open.at(0).url), QStringLiteral("\"https://status.aws.example/1\""));
        // The severity is kept as spelled; turning it into a Severity is left to
        // severityFromText().
        QCOMPARE(shown(aws.open.at(0).severity), QStringLiteral("\"Major\""));
        QCOMPARE(aws.open.at(1).title, QString());
        QCOMPARE(shown(aws.open.at(1).url), QStringLiteral("(absent)"));
        QCOMPARE(shown(aws.open.at(1).severity), QStringLiteral("(absent)"));

        const Provider &gcp = status.providers.at(1);
        QCOMPARE(gcp.name, QString());
        // An unusual case and a trailing space show that the state is passed through without being
        // checked against a list of known words.
        QCOMPARE(gcp.state, QStringLiteral("Feed_Down "));
        QCOMPARE(shown(gcp.page), QStringLiteral("(absent)"));
        QCOMPARE(shown(gcp.lastError), QStringLiteral("\"timeout reading feed\""));
        QVERIFY(gcp.open.isEmpty());

        QCOMPARE(status.activeIncidents.size(), 1);
        const ActiveIncident &incident = status.activeIncidents.at(0);
        QCOMPARE(incident.provider, QStringLiteral("aws"));
        QCOMPARE(incident.id, QStringLiteral("i-1"));
        QCOMPARE(incident.title, QStringLiteral("EC2 degraded"));
        QCOMPARE(shown(incident.url), QStringLiteral("(absent)"));
        QCOMPARE(shown(incident.severity), QStringLiteral("\" critical\""));

        QVERIFY(status.history);
        QCOMPARE(status.history->size(), 1);
        const HistoryItem &event = status.history->at(0);
        QCOMPARE(event.ts, QStringLiteral("2025-03-14T09:00:00Z"));
        QCOMPARE(event.kind, QStringLiteral("opened"));
        QCOMPARE(event.provider, QStringLiteral("aws"));
        QCOMPARE(event.title, QStringLiteral("EC2 degraded"));
    }

    // For the optional lists null means the same as a missing key, while an empty list is a value
    // of its own.
    void optionalListsTellAbsentFromEmpty_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("historyPresent");
        QTest::addColumn<bool>("channelsPresent");
        QTest::newRow("missing history and channels are absent")
            << QByteArray(R"({"providers": [], "active_incidents": []})") << false << false;
        QTest::newRow("null history and channels are absent")
            << QByteArray(R"({"providers": [], "active_incidents": [], "history": null, "channels": null})") << false
            << false;
        QTest::newRow("empty history and channels are present")
            << QByteArray(R"({"providers": [], "active_incidents": [], "history": [], "channels": []})") << true
            << true;
    }

    void optionalListsTellAbsentFromEmpty()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, historyPresent);
        QFETCH(bool, channelsPresent);
        const StatusResponse status = decodeStatusResponse(body);
        QCOMPARE(status.history.has_value(), historyPresent);
        QCOMPARE(status.channels.has_value(), channelsPresent);
        QVERIFY(status.history.value_or(QList<HistoryItem>{}).isEmpty());
        QVERIFY(status.channels.value_or(QStringList{}).isEmpty());
    }

    // Each document has something odd that a decoder may stumble over, and a user text. The test
    // looks at user alone: reading it right shows that the document was not rejected.
    void validJsonDecodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("user");
        // 9.3e18 lies just above the largest signed 64-bit integer, about 9.22e18, so a reader
        // that turns whole numbers into integers would overflow.
        QTest::newRow("ignored keys hold any JSON value, large numbers included")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": "u",
                             "extra": {"a": [1, -2.5e300, 1e300, true, false, null, {"b": "c"}], "n": 9.3e18}})")
            << QStringLiteral("u");
        // k occurs in x, in x.k and in x.j, but in no single object twice; repetition is judged
        // per object.
        QTest::newRow("the same key in sibling objects is no repetition") << QByteArray(
            R"({"providers": [], "active_incidents": [], "user": "u", "x": {"k": {"k": 1}, "j": {"k": 2}}})")
                                                                          << QStringLiteral("u");
        QTest::newRow("keys and texts written with escapes")
            << QByteArray("{\"provid\\u0065rs\": [], \"active_incidents\": [], "
                          "\"user\": \"\\u00e9\\ud83d\\ude00\\n\\\"\\\\\\/\\u0000\"}")
            << QStringLiteral("\u00e9\U0001F600\n\"\\/") + QChar(0);
        // The first number is 2^64, one more than an unsigned 64-bit integer holds; the second is
        // one below the smallest signed one; the two of 400 digits exceed even a double, whose
        // largest value has 309 digits.
        QTest::newRow("ignored integers of any length")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": "u", "trace": 18446744073709551616,
                             "low": -9223372036854775809, "long": [)"
                          + QByteArray(400, '9') + R"(, -)" + QByteArray(400, '1') + R"(]})")
            << QStringLiteral("u");
        // 1e400 overflows a double and 1e-400 falls to zero. As the value is ignored, being valid
        // JSON is all that counts.
        QTest::newRow("an ignored number beyond a double")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": "u", "rank": [1e400, -1e400, 1e-400]})")
            << QStringLiteral("u");
        // Repetition is tolerated for keys the decoder doesn't read; a listed key given twice is
        // an error in the next table.
        QTest::newRow("an ignored key given twice")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": "u", "extra": 1, "extra": 2})")
            << QStringLiteral("u");
        QTest::newRow("a key given twice deep inside an ignored value")
            << QByteArray(R"({"providers": [{"key": "a", "name": "A", "state": "operational", "open": [],
                              "meta": {"tags": [{}, {"k": 1, "j": 2, "k": 3}]}}], "active_incidents": [], "user": "u"})")
            << QStringLiteral("u");
        // 36893488147419103232 is 2^65. The odd values sit inside an item the decoder does read,
        // so skipping has to work at that depth as well as at the top level.
        QTest::newRow("big integers and repeated keys inside a history item's ignored value")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": "u",
                              "history": [{"ts": "t", "kind": "opened", "provider": "p", "title": "x",
                                           "trace": {"id": 36893488147419103232, "id": -36893488147419103232,
                                                     "at": [{"a": 1, "a": 2}]}}]})")
            << QStringLiteral("u");
        // A hundred levels are accepted and the 5000 of the next table are refused, so the limit
        // lies somewhere between.
        QTest::newRow("an ignored value nested a hundred deep")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": "u", "deep": )" + QByteArray(100, '[')
                          + QByteArray(100, ']') + "}")
            << QStringLiteral("u");
        QTest::newRow("a byte-order mark before the document")
            << QByteArray("\xEF\xBB\xBF"
                          R"({"providers": [], "active_incidents": [], "user": "u"})")
            << QStringLiteral("u");
        QTest::newRow("whitespace around the document")
            << QByteArray(" \r\n\t"
                          R"({"providers": [], "active_incidents": [], "user": "u"})"
                          "\n")
            << QStringLiteral("u");
    }

    void validJsonDecodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, user);
        QCOMPARE(decodeStatusResponse(body).user, std::optional(user));
    }

    // Rows with a path are well-formed JSON whose content is wrong; rows without one are not JSON,
    // nest too deep or have no object at the top. In a path, dots separate keys and brackets hold
    // a zero-based index.
    void anyFaultFailsTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path"); // the key path the message names; empty for whole-text faults

        QTest::newRow("not JSON") << QByteArray("providers: []") << QString();
        QTest::newRow("empty body") << QByteArray() << QString();
        // Valid JSON, but without an object there is no key to name, so it is reported like
        // malformed text.
        QTest::newRow("top level is a list") << QByteArray("[]") << QString();
        QTest::newRow("top level is null") << QByteArray("null") << QString();
        QTest::newRow("providers missing") << QByteArray(R"({"active_incidents": []})") << QStringLiteral("providers");
        QTest::newRow("active_incidents missing")
            << QByteArray(R"({"providers": []})") << QStringLiteral("active_incidents");
        // Null stands for absent in optional members; for a required list it is an error like a
        // missing key.
        QTest::newRow("providers null") << QByteArray(R"({"providers": null, "active_incidents": []})")
                                        << QStringLiteral("providers");
        QTest::newRow("providers given as an object")
            << QByteArray(R"({"providers": {}, "active_incidents": []})") << QStringLiteral("providers");
        QTest::newRow("last_run given as a number")
            << QByteArray(R"({"providers": [], "active_incidents": [], "last_run": 1710408413})")
            << QStringLiteral("last_run");
        QTest::newRow("user given as a boolean")
            << QByteArray(R"({"providers": [], "active_incidents": [], "user": true})") << QStringLiteral("user");
        QTest::newRow("channels given as a text")
            << QByteArray(R"({"providers": [], "active_incidents": [], "channels": "teams"})")
            << QStringLiteral("channels");
        // The index counts from zero: "teams" is channels[0], the number channels[1].
        QTest::newRow("a channel given as a number")
            << QByteArray(R"({"providers": [], "active_incidents": [], "channels": ["teams", 2]})")
            << QStringLiteral("channels[1]");
        QTest::newRow("provider given as a text") << withProvider(R"("aws")") << QStringLiteral("providers[0]");
        // A good provider does not save the document: nothing is returned in part, and the message
        // points at the provider that lacks open.
        QTest::newRow("one bad provider after a good one")
            << withProvider(goodProvider + R"(, {"key": "b", "name": "B", "state": "operational"})")
            << QStringLiteral("providers[1].open");
        QTest::newRow("provider without key") << withProvider(R"({"name": "A", "state": "operational", "open": []})")
                                              << QStringLiteral("providers[0].key");
        QTest::newRow("provider key null")
            << withProvider(R"({"key": null, "name": "A", "state": "operational", "open": []})")
            << QStringLiteral("providers[0].key");
        QTest::newRow("name given as a number is never turned into text")
            << withProvider(R"({"key": "a", "name": 5, "state": "operational", "open": []})")
            << QStringLiteral("providers[0].name");
        // Optional means that the key may be missing or null, not that a value of another type is
        // overlooked.
        QTest::newRow("page given as a number although optional")
            << withProvider(R"({"key": "a", "name": "A", "page": 5, "state": "operational", "open": []})")
            << QStringLiteral("providers[0].page");
        QTest::newRow("state given as a boolean")
            << withProvider(R"({"key": "a", "name": "A", "state": false, "open": []})")
            << QStringLiteral("providers[0].state");
        QTest::newRow("provider without open") << withProvider(R"({"key": "a", "name": "A", "state": "operational"})")
                                               << QStringLiteral("providers[0].open");
        QTest::newRow("open given as an object")
            << withProvider(R"({"key": "a", "name": "A", "state": "incident", "open": {"title": "x"}})")
            << QStringLiteral("providers[0].open");
        QTest::newRow("last_error given as a list")
            << withProvider(R"({"key": "a", "name": "A", "state": "feed_down", "open": [], "last_error": ["x"]})")
            << QStringLiteral("providers[0].last_error");
        QTest::newRow("last_ok given as a number")
            << withProvider(R"({"key": "a", "name": "A", "state": "operational", "open": [], "last_ok": 0})")
            << QStringLiteral("providers[0].last_ok");
        QTest::newRow("open item given as a text")
            << withProvider(R"({"key": "a", "name": "A", "state": "incident", "open": ["outage"]})")
            << QStringLiteral("providers[0].open[0]");
        // A title may be empty but not null, whereas a null severity merely counts as absent.
        QTest::newRow("open item title null")
            << withProvider(R"({"key": "a", "name": "A", "state": "incident", "open": [{"title": null}]})")
            << QStringLiteral("providers[0].open[0].title");
        QTest::newRow("severity given as a number") << withProvider(R"({"key": "a", "name": "A", "state": "incident",
                                "open": [{"title": "x"}, {"title": "y", "severity": 3}]})")
                                                    << QStringLiteral("providers[0].open[1].severity");
        QTest::newRow("item url given as an object")
            << withProvider(R"({"key": "a", "name": "A", "state": "incident", "open": [{"title": "x", "url": {}}]})")
            << QStringLiteral("providers[0].open[0].url");
        QTest::newRow("incident id given as a number") << withIncident(R"({"provider": "aws", "id": 42, "title": "x"})")
                                                       << QStringLiteral("active_incidents[0].id");
        QTest::newRow("incident without provider")
            << withIncident(R"({"id": "1", "title": "x"})") << QStringLiteral("active_incidents[0].provider");
        QTest::newRow("incident severity given as a boolean")
            << withIncident(R"({"provider": "aws", "id": "1", "title": "x", "severity": true})")
            << QStringLiteral("active_incidents[0].severity");
        QTest::newRow("incident given as a list") << withIncident(R"([])") << QStringLiteral("active_incidents[0]");
        QTest::newRow("history given as an object") << withHistory(R"({})") << QStringLiteral("history");
        QTest::newRow("history item without kind")
            << withHistory(R"([{"ts": "t", "provider": "p", "title": "x"}])") << QStringLiteral("history[0].kind");
        QTest::newRow("history item ts given as a number")
            << withHistory(R"([{"ts": 1, "kind": "opened", "provider": "p", "title": "x"}])")
            << QStringLiteral("history[0].ts");
        // In this and the next two rows a very large number must be reported as the wrong type at
        // its own path, not as malformed text.
        QTest::newRow("1e300 where text is expected")
            << QByteArray(R"({"providers": [], "active_incidents": [], "last_run": 1e300})")
            << QStringLiteral("last_run");
        QTest::newRow("-1e300 where text is expected")
            << withProvider(R"({"key": "a", "name": -1e300, "state": "operational", "open": []})")
            << QStringLiteral("providers[0].name");
        QTest::newRow("9.3e18 where text is expected")
            << withIncident(R"({"provider": "aws", "id": 9.3e18, "title": "x"})")
            << QStringLiteral("active_incidents[0].id");
        // JSON forbids a leading zero. Ignoring a key spares its value from type checks but not
        // from the grammar, so the whole text is at fault.
        QTest::newRow("a malformed number inside a provider's ignored key")
            << withProvider(R"({"key": "a", "name": "A", "state": "operational", "open": [], "rank": 01})")
            << QString();
        QTest::newRow("a malformed literal deep inside an ignored value")
            << QByteArray(R"({"providers": [], "active_incidents": [], "extra": {"a": [true, nul]}})") << QString();
        QTest::newRow("an unpaired surrogate in an ignored text")
            << QByteArray("{\"providers\": [], \"active_incidents\": [], \"note\": \"\\ud800\"}") << QString();
        // Not a raw literal, so that \t becomes a real tab byte inside the JSON text, where
        // control characters must be escaped.
        QTest::newRow("a control character unescaped in a text")
            << withProvider("{\"key\": \"a\", \"name\": \"A\tB\", \"state\": \"operational\", \"open\": []}")
            << QString();
        QTest::newRow("text that is not UTF-8")
            << withProvider("{\"key\": \"a\", \"name\": \"\xff\", \"state\": \"operational\", \"open\": []}")
            << QString();
        QTest::newRow("a trailing comma") << QByteArray(R"({"providers": [], "active_incidents": [],})") << QString();
        QTest::newRow("a second value after the document")
            << QByteArray(R"({"providers": [], "active_incidents": []} {})") << QString();
        QTest::newRow("an unclosed list under an ignored key")
            << QByteArray(R"({"providers": [], "active_incidents": [], "extra": [1, 2})") << QString();
        QTest::newRow("nesting too deep under an ignored key")
            << R"({"providers": [], "active_incidents": [], "extra": )" + QByteArray(5000, '[') + QByteArray(5000, ']')
                + "}"
            << QString();
        // Both values are valid and equal; the repetition alone fails the document.
        QTest::newRow("a listed key given twice at the top level")
            << QByteArray(R"({"providers": [], "active_incidents": [], "providers": []})")
            << QStringLiteral("providers");
        QTest::newRow("a listed key given twice in a provider")
            << withProvider(R"({"key": "a", "name": "A", "state": "operational", "open": [], "key": "b"})")
            << QStringLiteral("providers[0].key");
        // The null counts as an occurrence of url. A decoder that looked only whether a value is
        // already stored would miss this repetition.
        QTest::newRow("an optional key given twice, once null")
            << withIncident(R"({"provider": "aws", "id": "1", "title": "x", "url": null, "url": "https:a"})")
            << QStringLiteral("active_incidents[0].url");
        QTest::newRow("a key given twice, once written with an escape")
            << QByteArray("{\"providers\": [], \"active_incidents\": [], \"user\": \"a\", \"us\\u0065r\": \"b\"}")
            << QStringLiteral("user");
        // k and trace may repeat since they are ignored; the two titles, apart from each other in
        // the item, may not.
        QTest::newRow("a listed key given twice in a history item beside repeated ignored keys")
            << withHistory(R"([{"ts": "t", "kind": "opened", "provider": "p", "title": "x", "meta": {"k": 1, "k": 2},
                                "trace": 1, "trace": 2, "title": "y"}])")
            << QStringLiteral("history[0].title");
        // JSON wants a digit after the decimal point. The big integer before it must not stop the
        // rest of the text from being checked.
        QTest::newRow("a malformed number after a big integer under an ignored key")
            << QByteArray(R"({"providers": [], "active_incidents": [], "trace": [18446744073709551616, 1.]})")
            << QString();
        // Two errors compete: key has the wrong type, and the list under x is never closed. The
        // empty path says that the malformed text is reported, although the wrong key comes first.
        QTest::newRow("a fault in the text after a fault in a value")
            << withProvider(R"({"key": 5, "name": "A", "state": "operational", "open": [], "x": [1, 2})") << QString();
    }

    void anyFaultFailsTheWholeDocument()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        try {
            (void)decodeStatusResponse(body);
            QFAIL("the document decoded");
        } catch (const DecodeError &error) {
            QVERIFY(!error.message().isEmpty());
            QVERIFY2(!error.message().contains(QLatin1Char('\n')), qPrintable(error.message()));
            // The quotes around the path make the match exact at both ends: "providers[0].open" is
            // not found inside "providers[0].open[0]".
            if (!path.isEmpty())
                QVERIFY2(error.message().contains(QLatin1Char('"') + path + QLatin1Char('"')),
                         qPrintable(error.message()));
            else
                QVERIFY2(error.message().startsWith(QStringLiteral("The data isn't")), qPrintable(error.message()));
        }
    }

    // Incidents may share the strings of their providers and open items; each must still read
    // exactly as its own text says, whatever the order and whatever the bytes.
    void incidentsReadAsTheirOwnTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("incidents"); // "provider|title", then "|url" where present

        // b has no open item, so a decoder stepping through providers and incidents together has
        // to pass over it to get from a to c.
        const QByteArray providers = R"("providers": [
            {"key": "a", "name": "A", "state": "incident", "open": [{"title": "x"}, {"title": "y"}]},
            {"key": "b", "name": "B", "state": "operational", "open": []},
            {"key": "c", "name": "C", "state": "incident", "open": [{"title": "z"}]}])";
        QTest::newRow("in step with the providers")
            << "{" + providers + R"(, "active_incidents": [{"provider": "a", "id": "1", "title": "x"},
                {"provider": "a", "id": "2", "title": "y"}, {"provider": "c", "id": "1", "title": "z"}]})"
            << QStringList{QStringLiteral("a|x"), QStringLiteral("a|y"), QStringLiteral("c|z")};
        // Here no provider has been read when the incidents come, and each title comes before the
        // provider it belongs to.
        QTest::newRow("listed before the providers, title before provider")
            << R"({"active_incidents": [{"title": "x", "id": "1", "provider": "a"},
                {"title": "z", "id": "1", "provider": "c"}], )"
                + providers + "}"
            << QStringList{QStringLiteral("a|x"), QStringLiteral("c|z")};
        // The titles come out of order and y comes twice, so the place of an incident in its list
        // says nothing about the place of its item.
        QTest::newRow("equal titles at other places")
            << "{" + providers + R"(, "active_incidents": [{"provider": "a", "id": "2", "title": "y"},
                {"provider": "a", "id": "1", "title": "x"}, {"provider": "a", "id": "3", "title": "y"}]})"
            << QStringList{QStringLiteral("a|y"), QStringLiteral("a|x"), QStringLiteral("a|y")};
        // All keys and titles are one character long, so comparing lengths proves nothing. In the
        // last incident y is a title of a, not of c.
        QTest::newRow("different texts of the same length")
            << "{" + providers + R"(, "active_incidents": [{"provider": "d", "id": "1", "title": "x"},
                {"provider": "a", "id": "1", "title": "w"}, {"provider": "c", "id": "1", "title": "y"}]})"
            << QStringList{QStringLiteral("d|x"), QStringLiteral("a|w"), QStringLiteral("c|y")};
        // q matches no provider and b has no item titled x. After c the incidents go back to a,
        // which a search moving only forward would miss.
        QTest::newRow("a provider that is not listed, then one skipped")
            << "{" + providers + R"(, "active_incidents": [{"provider": "q", "id": "1", "title": "x"},
                {"provider": "b", "id": "1", "title": "x"}, {"provider": "c", "id": "1", "title": "z"},
                {"provider": "a", "id": "1", "title": "x"}]})"
            << QStringList{QStringLiteral("q|x"), QStringLiteral("b|x"), QStringLiteral("c|z"), QStringLiteral("a|x")};
        // A is the name of the provider whose key is a. The text has to come out as written, not
        // replaced by the key.
        QTest::newRow("providers named by their names")
            << "{" + providers + R"(, "active_incidents": [{"provider": "A", "id": "1", "title": "x"},
                {"provider": "a", "id": "2", "title": "y"}, {"provider": "C", "id": "1", "title": "z"}]})"
            << QStringList{QStringLiteral("A|x"), QStringLiteral("a|y"), QStringLiteral("C|z")};
        const QByteArray withAddresses = R"("providers": [{"key": "a", "name": "A", "state": "incident", "open": [
            {"title": "x", "url": "https:s1"}, {"title": "y"}, {"title": "z", "url": "https:s3"},
            {"title": "w", "url": "https:s4"}]}])";
        // In turn: the item's own address, one where the item has none, one of the same length
        // that differs in its last digit, and a null where the item has s4, which must stay absent
        // and not be filled in.
        QTest::newRow("addresses equal, different, new and null")
            << "{" + withAddresses + R"(, "active_incidents": [
                {"provider": "a", "id": "1", "title": "x", "url": "https:s1"},
                {"provider": "a", "id": "2", "title": "y", "url": "https:s2"},
                {"provider": "a", "id": "3", "title": "z", "url": "https:s9"},
                {"provider": "a", "id": "4", "title": "w", "url": null}]})"
            << QStringList{QStringLiteral("a|x|https:s1"), QStringLiteral("a|y|https:s2"),
                           QStringLiteral("a|z|https:s9"), QStringLiteral("a|w")};
        // "\u00c3\u00a9" is two characters whose Latin-1 bytes are the UTF-8 bytes of the one
        // character "\u00e9".
        QTest::newRow("UTF-8 bytes that read as another text in Latin-1")
            << QByteArray(R"({"providers": [{"key": "k", "name": "K", "state": "incident",
                "open": [{"title": "\u00c3\u00a9"}]}],
                "active_incidents": [{"provider": "k", "id": "1", "title": ")"
                          "\xC3\xA9"
                          R"("}]})")
            << QStringList{QStringLiteral("k|\u00e9")};
        // Both sides use the same escapes, so strings may be shared here, but what is shared must
        // be the unescaped text.
        QTest::newRow("titles with escapes and beyond ASCII")
            << QByteArray("{\"providers\": [{\"key\": \"k\", \"name\": \"K\", \"state\": \"incident\", "
                          "\"open\": [{\"title\": \"caf\\u00e9\"}, {\"title\": \"a\\\"b\"}]}], "
                          "\"active_incidents\": [{\"provider\": \"k\", \"id\": \"1\", \"title\": \"caf\\u00e9\"}, "
                          "{\"provider\": \"k\", \"id\": \"2\", \"title\": \"a\\\"b\"}]}")
            << QStringList{QStringLiteral("k|caf\u00e9"), QStringLiteral("k|a\"b")};
    }

    void incidentsReadAsTheirOwnTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, incidents);
        const auto read = [](const QByteArray &document) {
            QStringList texts;
            // Looping over a member of the returned object is valid, since the range keeps the
            // whole temporary alive until the loop ends.
            for (const ActiveIncident &incident : decodeStatusResponse(document).activeIncidents)
                texts.append(incident.provider + QLatin1Char('|') + incident.title
                             + (incident.url ? QLatin1Char('|') + *incident.url : QString()));
            return texts;
        };
        QCOMPARE(read(body), incidents);
        // An ignored value nested a hundred deep leaves the document to the exact reading, which
        // shares no strings: both readings must agree.
        QVERIFY(body.endsWith('}'));
        // chopped(1) takes off the closing brace checked for above, so that one more key can be
        // added before it is put back.
        QCOMPARE(read(body.chopped(1) + R"(, "deep": )" + QByteArray(100, '[') + QByteArray(100, ']') + "}"),
                 incidents);
    }

    // Texts are written into blocks that many strings share. Each string is still its own text,
    // ends in '\0' as any string's data does, and outlives its document, also when changed.
    void textsOutliveTheirDocument()
    {
        QByteArray providers;
        // Each provider leaves a comma behind; the long one appended after the loop has none and
        // closes the list.
        for (int at = 0; at < 1000; ++at) {
            providers += QStringLiteral(
                             "{\"key\": \"p%1\", \"name\": \"Provider %1\", \"state\": \"operational\", \"open\": []},")
                             .arg(at)
                             .toUtf8();
        }
        // Far longer than the other texts, to cover a string that may not fit where the short ones
        // are packed.
        const QString longName(5000, u'n');
        providers +=
            "{\"key\": \"long\", \"name\": \"" + longName.toUtf8() + "\", \"state\": \"operational\", \"open\": []}";
        // Declared outside the inner scope, so that they still hold their texts after status is
        // gone.
        QString first;
        QString second;
        QString alone;
        {
            const StatusResponse status = decodeStatusResponse(withProvider(providers));
            QCOMPARE(status.providers.size(), 1001);
            for (int at = 0; at < 1000; ++at) {
                const Provider &provider = status.providers.at(at);
                QCOMPARE(provider.key, QStringLiteral("p%1").arg(at));
                QCOMPARE(provider.name, QStringLiteral("Provider %1").arg(at));
                // Index size() is one past the last character, where the terminator has to be,
                // even if another text follows in the same block.
                QCOMPARE(provider.key.utf16()[provider.key.size()], ushort(0));
                QCOMPARE(provider.name.utf16()[provider.name.size()], ushort(0));
            }
            QCOMPARE(status.providers.last().name, longName);
            first = status.providers.at(0).key;
            second = status.providers.at(0).name;
            alone = status.providers.at(999).name;
        }
        // first and second come from the same provider. Growing one must move it to memory of its
        // own; writing in place could overwrite the other.
        first += QStringLiteral("-changed");
        QCOMPARE(first, QStringLiteral("p0-changed"));
        QCOMPARE(second, QStringLiteral("Provider 0"));
        // The last string of its block, grown far past it.
        alone += QString(3000, u'x');
        QCOMPARE(alone, QStringLiteral("Provider 999") + QString(3000, u'x'));
    }

    // A body with room past its end is read where it lies. Whatever that room holds, the text
    // ends where the body does: the outcome is the one for the same bytes with no room after them.
    void bytesPastTheBodyAreNotItsText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("past"); // what lies in the room after the body
        QTest::addColumn<bool>("decodes");

        const QByteArray whole = withIncident("");
        QTest::newRow("whole, then more of an object") << whole << QByteArray(", \"user\": \"x\"}") << true;
        QTest::newRow("whole, then a broken value") << whole << QByteArray("{\"\xFF[[[") << true;
        // Body and past joined make a valid document here. A reader that ran on would therefore
        // decode it, instead of failing as the shortened text must.
        QTest::newRow("list cut short, closed past the end")
            << QByteArray("{\"providers\": [], \"active_incidents\": [") << QByteArray("]}") << false;
        QTest::newRow("text cut short, closed past the end")
            << QByteArray("{\"providers\": [], \"active_incidents\": [], \"user\": \"ab") << QByteArray("c\"}")
            << false;
        QTest::newRow("literal cut short, finished past the end")
            << QByteArray("{\"providers\": [], \"active_incidents\": [], \"user\": nu") << QByteArray("ll}") << false;
        QTest::newRow("byte-order mark, cut short")
            << QByteArray("\xEF\xBB\xBF{\"providers\": []") << QByteArray(", \"active_incidents\": []}") << false;
        QTest::newRow("byte-order mark, whole") << "\xEF\xBB\xBF" + whole << QByteArray("}}}") << true;
    }

    void bytesPastTheBodyAreNotItsText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, past);
        QFETCH(bool, decodes);
        // The room is filled, then the body cut back to its own bytes (its end now '\0', the room
        // after it as filled); the room stays allocated.
        const QByteArray filled = body + ' ' + past + QByteArray(64, '"');
        QByteArray withRoom;
        withRoom.reserve(filled.size());
        withRoom.append(filled.constData(), filled.size());
        // The new end falls on the space put between body and past, so the '\0' written there
        // leaves the first byte of past intact.
        withRoom.resize(body.size());
        // The room holds the space, past and the 64 quotes, which is 65 + past.size() at least;
        // without it the test would prove nothing.
        QVERIFY(withRoom.capacity() - withRoom.size() >= 64 + past.size());
        const QByteArray exact(body.constData(), body.size());
        // Folds success and failure into one string, so that a single comparison covers the
        // decoded user as well as the exact message.
        const auto outcome = [](const QByteArray &text) {
            try {
                return QStringLiteral("decoded; user %1").arg(shown(decodeStatusResponse(text).user));
            } catch (const DecodeError &error) {
                return error.message();
            }
        };
        const QString expected = outcome(exact);
        // Keeps a row from passing because both readings are wrong in the same way.
        QCOMPARE(expected.startsWith(QStringLiteral("decoded")), decodes);
        QCOMPARE(outcome(withRoom), expected);
    }

    // States and severities that recur are shared too; each keeps its exact spelling.
    void recurringWordsKeepTheirSpelling()
    {
        // Spellings that a careless lookup could merge: three that differ in case, a shortened
        // one, one with a trailing space and an empty one. incident differs from the provider's
        // state by its capital alone.
        const QStringList words{QStringLiteral("Major"),
                                QStringLiteral("major"),
                                QStringLiteral("MAJOR"),
                                QStringLiteral("majo"),
                                QStringLiteral("minor"),
                                QStringLiteral("critical "),
                                QString(),
                                QStringLiteral("incident")};
        QByteArray open;
        // Each word comes three times, so the later rounds can meet a string already shared from
        // the first.
        for (int round = 0; round < 3; ++round) {
            for (const QString &word : words)
                open += "{\"title\": \"t\", \"severity\": \"" + word.toUtf8() + "\"},";
        }
        open.chop(1);
        const QByteArray body =
            withProvider(R"({"key": "a", "name": "A", "state": "Incident", "open": [)" + open + "]}");
        const Provider provider = decodeStatusResponse(body).providers.at(0);
        QCOMPARE(provider.state, QStringLiteral("Incident"));
        QCOMPARE(provider.open.size(), 3 * words.size());
        // The words repeat every 8 items: item 9 is words.at(1), major. The empty word has to come
        // back as a present, empty text.
        for (qsizetype at = 0; at < provider.open.size(); ++at)
            QCOMPARE(provider.open.at(at).severity, std::optional(words.at(at % words.size())));
    }

    void severityFromText_data()
    {
        QTest::addColumn<QVariant>("text"); // a null QVariant is no text
        QTest::addColumn<Severity>("expected");
        QTest::newRow("no text is minor") << QVariant() << Severity::minor;
        QTest::newRow("critical") << QVariant(QStringLiteral("critical")) << Severity::critical;
        QTest::newRow("Critical in capitals is critical") << QVariant(QStringLiteral("CRITICAL")) << Severity::critical;
        QTest::newRow("Critical with a capital first letter is critical")
            << QVariant(QStringLiteral("Critical")) << Severity::critical;
        QTest::newRow("major in mixed case is major") << QVariant(QStringLiteral("mAjOr")) << Severity::major;
        QTest::newRow("info") << QVariant(QStringLiteral("info")) << Severity::info;
        QTest::newRow("INFO is info") << QVariant(QStringLiteral("INFO")) << Severity::info;
        QTest::newRow("minor") << QVariant(QStringLiteral("minor")) << Severity::minor;
        QTest::newRow("empty text is minor") << QVariant(QStringLiteral("")) << Severity::minor;
        // Case is ignored but spaces are not, so this is an unknown word.
        QTest::newRow("leading space is not trimmed") << QVariant(QStringLiteral(" critical")) << Severity::minor;
        QTest::newRow("trailing newline is not trimmed") << QVariant(QStringLiteral("major\n")) << Severity::minor;
        QTest::newRow("word outside the three is minor") << QVariant(QStringLiteral("severe")) << Severity::minor;
        QTest::newRow("number text is minor") << QVariant(QStringLiteral("3")) << Severity::minor;
        // Full lower-case mapping: capital I with dot above becomes i plus a combining dot.
        QTest::newRow("capital I with dot above is not a plain i")
            << QVariant(QStringLiteral("CR\u0130T\u0130CAL")) << Severity::minor;
    }

    void severityFromText()
    {
        QFETCH(QVariant, text);
        QFETCH(Severity, expected);
        // isValid() is false only for the empty QVariant of the first row; the empty text is a
        // valid one and stays present.
        const std::optional<QString> given = text.isValid() ? std::optional(text.toString()) : std::nullopt;
        // The leading :: reaches the free function, which the slot of the same name hides. Labels
        // are compared so that a failure prints words.
        QCOMPARE(label(::severityFromText(given)), label(expected));
    }

    void severityFromRaw_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("expected"); // -1 for no severity
        QTest::newRow("0 is info") << qint64(0) << 0;
        QTest::newRow("1 is minor") << qint64(1) << 1;
        QTest::newRow("2 is major") << qint64(2) << 2;
        QTest::newRow("3 is critical") << qint64(3) << 3;
        QTest::newRow("4 is none") << qint64(4) << -1;
        QTest::newRow("-1 is none") << qint64(-1) << -1;
        // 4294967298 cut to 32 bits would be 2, which is major, so the range has to be checked
        // before the value is narrowed. The cast makes the shift itself 64 bits wide.
        QTest::newRow("2 plus 2^32 is none") << (qint64(1) << 32) + 2 << -1;
    }

    void severityFromRaw()
    {
        QFETCH(qint64, raw);
        QFETCH(int, expected);
        const std::optional<Severity> severity = ::severityFromRaw(raw);
        // -1 can stand for no severity because the raw values run from 0 to 3.
        QCOMPARE(severity ? rawValue(*severity) : -1, expected);
    }

    void severitiesAreOrderedWithLabels()
    {
        const QStringList labels{QStringLiteral("Info"), QStringLiteral("Minor"), QStringLiteral("Major"),
                                 QStringLiteral("Critical")};
        QCOMPARE(allSeverities.size(), std::size_t(4));
        // Ties three things together: position in allSeverities, raw value and label. A reordered
        // or inserted severity breaks it.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rawValue(allSeverities.at(i)), i);
            QCOMPARE(label(allSeverities.at(i)), labels.at(i));
        }
        QVERIFY(Severity::info < Severity::minor);
        QVERIFY(Severity::minor < Severity::major);
        QVERIFY(Severity::major < Severity::critical);
    }

    void worstOfAProvider_data()
    {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<Severity>("expected");
        QTest::newRow("no open items is info") << QByteArray("[]") << Severity::info;
        // An item without a severity counts as minor, so it outranks info.
        QTest::newRow("info and no severity is minor")
            << QByteArray(R"([{"title": "a", "severity": "info"}, {"title": "b"}])") << Severity::minor;
        QTest::newRow("info and Major is major")
            << QByteArray(R"([{"title": "a", "severity": "info"}, {"title": "b", "severity": "Major"}])")
            << Severity::major;
        QTest::newRow("only info is info")
            << QByteArray(R"([{"title": "a", "severity": "info"}, {"title": "b", "severity": "INFO"}])")
            << Severity::info;
        // critical stands in the middle, so neither the first nor the last item gives the answer.
        QTest::newRow("critical anywhere in the list wins")
            << QByteArray(R"([{"title": "a", "severity": "major"}, {"title": "b", "severity": "critical"},
                             {"title": "c", "severity": "minor"}])")
            << Severity::critical;
        QTest::newRow("null severity counts as minor")
            << QByteArray(R"([{"title": "a", "severity": null}, {"title": "b", "severity": "info"}])")
            << Severity::minor;
    }

    void worstOfAProvider()
    {
        QFETCH(QByteArray, open);
        QFETCH(Severity, expected);
        const StatusResponse status = decodeStatusResponse(
            withProvider(R"({"key": "a", "name": "A", "state": "incident", "open": )" + open + "}"));
        QCOMPARE(label(worst(status.providers.at(0))), label(expected));
    }

    void historyIdentityJoinsTsProviderTitleKind()
    {
        // The members are given in the order ts, kind, provider, title. The result 1234 therefore
        // shows that identity() puts kind last, after provider and title.
        const HistoryItem item{
            QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("3"), {}, {}};
        QCOMPARE(item.identity(), QStringLiteral("1234"));

        // The texts are joined with no separator: a ts ending in "Za" before "ws" and one ending
        // in "Z" before "aws" give the same characters, so these two different items share an
        // identity.
        const HistoryItem first{QStringLiteral("2025-01-01T00:00:00Za"),
                                QStringLiteral("opened"),
                                QStringLiteral("ws"),
                                QStringLiteral("Outage"),
                                {},
                                {}};
        const HistoryItem second{QStringLiteral("2025-01-01T00:00:00Z"),
                                 QStringLiteral("opened"),
                                 QStringLiteral("aws"),
                                 QStringLiteral("Outage"),
                                 {},
                                 {}};
        QCOMPARE(first.identity(), second.identity());
    }
};

// Runs without a GUI application, so no display is needed; the moc include below serves the
// Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(StatusDocumentTest)
#include "tst_status_document.moc"
