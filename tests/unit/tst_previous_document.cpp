// Decoding a status document with the one before it: the values are the same as without it, and
// what the two documents hold alike at the same places shares one string or list.

#include "model/StatusResponse.h"

#include <QtTest>

namespace {

// Compares decoding a status document with and without the previous one at hand. The helper joins
// JSON fragments into a whole document, and the constants below are the fragments. One test goes
// through pairs of documents and asks for equal values, so reuse cannot bring back stale data; the
// other compares buffer addresses to show that unchanged strings and lists are shared. Both are
// needed, because equality alone would also hold if nothing were shared.
QByteArray document(const QByteArray &providers, const QByteArray &active, const QByteArray &rest = {})
{
    return R"({"providers": [)" + providers + R"(], "active_incidents": [)" + active + "]" + rest + "}";
}

// Plain literals: moc reads "//" in a raw string as a comment.
const QByteArray aws =
    "{\"key\": \"aws\", \"name\": \"AWS\", \"page\": \"https://a.example\", \"state\": \"incident\", "
    "\"open\": [{\"title\": \"Slow\", \"url\": \"https://a.example/1\", \"severity\": \"major\"}, "
    "{\"title\": \"Down\"}]}";
const QByteArray gcp = R"({"key": "gcp", "name": "GCP", "state": "operational", "open": []})";
// Has a severity where the next entry has none, so both forms of the optional text occur in one
// list.
const QByteArray slow = R"({"provider": "aws", "id": "1", "title": "Slow", "severity": "major"})";
const QByteArray down = R"({"provider": "aws", "id": "2", "title": "Down"})";
// Starts with a comma because document() puts it directly after the closing bracket of the active
// incidents.
const QByteArray history =
    R"(, "history": [{"ts": "2026-12-17T10:00:00Z", "kind": "opened", "provider": "aws", )"
    R"("title": "Slow"}], "last_run": "2026-12-17T10:00:00Z", "channels": ["email"], "user": "Ada")";

} // namespace

class PreviousDocumentTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameValuesAsWithoutIt_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        const QByteArray both = document(aws + ", " + gcp, slow + ", " + down, history);
        QTest::newRow("unchanged") << both << both;
        // The replacement works on a copy and changes the title in the provider, the active
        // incident and the history. With the length unchanged, a comparison by length alone would
        // keep the old text.
        QTest::newRow("a text of the same length changed")
            << both << QByteArray(both).replace(R"("title": "Slow")", R"("title": "Slew")");
        // The bytes of "é" read as single units are "Ã©": the same length and, unit by byte, the
        // same numbers.
        QTest::newRow("a text that only looks the same unit by byte")
            << document(gcp, R"({"provider": "gcp", "id": "1", "title": "Ã©"})")
            << document(gcp, R"({"provider": "gcp", "id": "1", "title": "é"})");
        QTest::newRow("an optional text gone, null or new")
            << both
            << document(QByteArray(aws).replace("\"page\": \"https://a.example\", ", "") + ", "
                            + QByteArray(gcp).replace(R"("state")", R"("page": null, "last_ok": "now", "state")"),
                        QByteArray(slow).replace(R"("severity": "major")", R"("severity": null)") + ", " + down,
                        history);
        // Reuse goes by place, so here each place holds a different entry from before and its old
        // values must not be carried over.
        QTest::newRow("the same providers in another order")
            << both << document(gcp + ", " + aws, down + ", " + slow, history);
        QTest::newRow("items added and taken away") << document(gcp + ", " + aws, slow) << both;
        QTest::newRow("fewer items") << both << document(aws, down);
        QTest::newRow("history gone") << both << document(aws + ", " + gcp, slow + ", " + down, R"(, "history": null)");
        QTest::newRow("from an empty document") << document({}, {}) << both;
    }

    void sameValuesAsWithoutIt()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const StatusResponse previous = decodeStatusResponse(before);
        // The result without a previous document is the reference; the comparison is by value and
        // says nothing about sharing.
        QVERIFY(decodeStatusResponse(after, &previous) == decodeStatusResponse(after));
    }

    void anUnchangedDocumentSharesThePreviousOnesValues()
    {
        const QByteArray body = document(aws + ", " + gcp, slow + ", " + down, history);
        const StatusResponse previous = decodeStatusResponse(body);
        const StatusResponse next = decodeStatusResponse(body, &previous);
        // Equal addresses mean one shared buffer. constData is used because it does not detach, as
        // data() on a non-const list could.
        QCOMPARE(next.providers.constData(), previous.providers.constData());
        QCOMPARE(next.activeIncidents.constData(), previous.activeIncidents.constData());
        QCOMPARE(next.history->constData(), previous.history->constData());

        // One changed title: its item has a string of its own, the rest are shared.
        const StatusResponse changed =
            decodeStatusResponse(QByteArray(body).replace(R"({"title": "Down"})", R"({"title": "Gone"})"), &previous);
        // The replaced pattern includes both braces, so it matches the provider's open item but
        // not the active incident titled "Down", which has other fields before its title.
        const QList<OpenItem> &open = changed.providers.at(0).open;
        QCOMPARE(open.at(1).title, QStringLiteral("Gone"));
        // A list with one changed item needs a buffer of its own, though the strings inside it can
        // still be shared, as the next check shows.
        QVERIFY(open.constData() != previous.providers.at(0).open.constData());
        QCOMPARE(open.at(0).title.constData(), previous.providers.at(0).open.at(0).title.constData());
        QCOMPARE(changed.providers.at(0).name.constData(), previous.providers.at(0).name.constData());
        QCOMPARE(changed.providers.at(1).open.constData(), previous.providers.at(1).open.constData());
        // The active incidents were untouched by the replacement, so the whole list is still the
        // previous one's.
        QCOMPARE(changed.activeIncidents.constData(), previous.activeIncidents.constData());
    }
};

// Runs without any application object, so the decoding tested here must not depend on one.
QTEST_APPLESS_MAIN(PreviousDocumentTest)
#include "tst_previous_document.moc"
