// The six values the tray item and the panel read, derived from the document and sign-in state.

#include "Providers.h"
#include "store/Summaries.h"

#include <QtTest>

// Builds provider lists by hand and checks what the Summaries functions derive from them, with and
// without a document and with the user signed in or out. A table of rows supplies a status, the
// sign-in flag and the expected values; the test slot takes one row at a time and checks the
// separate functions first, then the summary made in one pass. Provider lists are compared by
// their keys, so order counts as well as membership. Two more tests cover ordering: stability
// among equal providers, and lists that follow the document.
Q_DECLARE_METATYPE(Summaries::Status)

namespace {

using Providers::provider;

// The returned status holds a document even when the list is empty. That differs from a default
// Summaries::Status, which holds none: the rows expect a checkmark for the first and a slash for
// the second.
Summaries::Status document(const QList<Provider> &providers)
{
    return StatusResponse{std::nullopt, std::nullopt, providers, {}, std::nullopt, std::nullopt};
}

using Providers::keys;

// Turns a missing severity into text, so that one string column can expect either a label or no
// severity at all.
QString shown(const std::optional<Severity> &severity)
{
    return severity ? label(*severity) : QStringLiteral("(absent)");
}

} // namespace

class SummariesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summaries_data()
    {
        // Each row must stream its values in this column order and with exactly these types, which
        // is why the counts are written as qint64(0) and not as a plain 0.
        QTest::addColumn<Summaries::Status>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("monitored");
        QTest::addColumn<QStringList>("feedsDown");
        QTest::addColumn<QStringList>("withIncidents");
        QTest::addColumn<QString>("worst");
        QTest::addColumn<qint64>("openCount");
        QTest::addColumn<QString>("symbol");

        // One provider for each state that is not an incident. Only a and d are expected among the
        // monitored ones.
        const Provider a = provider("a", "operational");
        const Provider b = provider("b", "disabled");
        const Provider c = provider("c", "not_configured");
        const Provider d = provider("d", "feed_down");

        QTest::newRow("no document") << Summaries::Status() << true << QStringList() << QStringList() << QStringList()
                                     << QStringLiteral("(absent)") << qint64(0) << QStringLiteral("icloud.slash");
        QTest::newRow("empty document is all clear")
            << document({}) << true << QStringList() << QStringList() << QStringList() << QStringLiteral("(absent)")
            << qint64(0) << QStringLiteral("checkmark.icloud");
        QTest::newRow("disabled and unconfigured are left out; a feed down shows the slash")
            << document({a, b, c, d}) << true << QStringList{"a", "d"} << QStringList{"d"} << QStringList()
            << QStringLiteral("(absent)") << qint64(0) << QStringLiteral("icloud.slash");
        QTest::newRow("without the feed down all is clear")
            << document({a, b, c}) << true << QStringList{"a"} << QStringList() << QStringList()
            << QStringLiteral("(absent)") << qint64(0) << QStringLiteral("checkmark.icloud");
        // q leads with its one critical item, although it has the fewest. r and p both reach
        // major, so the count decides: five items against three. The total is 3 + 1 + 5 = 9. The
        // capital in "Critical" does not stop it from ranking as critical.
        QTest::newRow("worst first, then most open items")
            << document({provider("p", "incident", {"major", "minor", "minor"}),
                         provider("q", "incident", {"Critical"}),
                         provider("r", "incident", {"minor", "major", "info", "info", "minor"})})
            << true << QStringList{"p", "q", "r"} << QStringList() << QStringList{"q", "r", "p"}
            << QStringLiteral("Critical") << qint64(9) << QStringLiteral("xmark.icloud.fill");
        // Severity is compared before the count, so one major item beats four minor ones.
        QTest::newRow("many minor items come after one major")
            << document({provider("m", "incident", {"minor", "minor", "minor", "minor"}),
                         provider("j", "incident", {"major"})})
            << true << QStringList{"m", "j"} << QStringList() << QStringList{"j", "m"} << QStringLiteral("Major")
            << qint64(5) << QStringLiteral("exclamationmark.icloud.fill");
        // Each provider has a major item and two items in all. The keys are out of alphabetical
        // order, x lists its major item last and w has a minor item where the others have info, so
        // none of these may act as a further tie-break.
        QTest::newRow("same worst and count keep document order")
            << document({provider("y", "incident", {"major", "info"}), provider("x", "incident", {"info", "major"}),
                         provider("w", "incident", {"major", "minor"})})
            << true << QStringList{"y", "x", "w"} << QStringList() << QStringList{"y", "x", "w"}
            << QStringLiteral("Major") << qint64(6) << QStringLiteral("exclamationmark.icloud.fill");
        // The state alone puts a provider in the incident list; with no items its severity falls
        // back to info while the count stays 0.
        QTest::newRow("incident without open items is listed as info")
            << document({provider("e", "incident")}) << true << QStringList{"e"} << QStringList() << QStringList{"e"}
            << QStringLiteral("Info") << qint64(0) << QStringLiteral("exclamationmark.icloud");
        // States are matched with regard to letter case, unlike severities, so the critical item
        // here counts for nothing.
        QTest::newRow("Incident with a capital I is monitored only")
            << document({provider("i", "Incident", {"critical"})}) << true << QStringList{"i"} << QStringList()
            << QStringList() << QStringLiteral("(absent)") << qint64(0) << QStringLiteral("checkmark.icloud");
        // "Disabled" and " not_configured" stay monitored because neither case nor the leading
        // space is normalised, and "FEED_DOWN" does not bring up the slash.
        QTest::newRow("states in other letter case are none of the states")
            << document({provider("f", "FEED_DOWN"), provider("g", "Disabled"), provider("h", " not_configured")})
            << true << QStringList{"f", "g", "h"} << QStringList() << QStringList() << QStringLiteral("(absent)")
            << qint64(0) << QStringLiteral("checkmark.icloud");
        QTest::newRow("an item without severity counts as minor")
            << document({provider("n", "incident", {nullptr})}) << true << QStringList{"n"} << QStringList()
            << QStringList{"n"} << QStringLiteral("Minor") << qint64(1) << QStringLiteral("exclamationmark.icloud");
        // Only n's minor item counts. The two critical items of o, the major one of k and the
        // critical one of s leave both the worst severity and the total alone.
        QTest::newRow("items of providers in other states are neither counted nor considered")
            << document({provider("o", "operational", {"critical", "critical"}), provider("k", "feed_down", {"major"}),
                         provider("s", "disabled", {"critical"}), provider("n", "incident", {"minor"})})
            << true << QStringList{"o", "k", "n"} << QStringList{"k"} << QStringList{"n"} << QStringLiteral("Minor")
            << qint64(1) << QStringLiteral("exclamationmark.icloud");
        QTest::newRow("incidents outrank a feed that is down")
            << document({d, provider("e", "incident")}) << true << QStringList{"d", "e"} << QStringList{"d"}
            << QStringList{"e"} << QStringLiteral("Info") << qint64(0) << QStringLiteral("exclamationmark.icloud");
        // Signing out changes the symbol only: a critical incident would otherwise show
        // xmark.icloud.fill.
        QTest::newRow("signed out with a document still computes the lists")
            << document({provider("q", "incident", {"critical"}), a}) << false << QStringList{"q", "a"} << QStringList()
            << QStringList{"q"} << QStringLiteral("Critical") << qint64(1) << QStringLiteral("icloud.slash");
        QTest::newRow("signed out without a document")
            << Summaries::Status() << false << QStringList() << QStringList() << QStringList()
            << QStringLiteral("(absent)") << qint64(0) << QStringLiteral("icloud.slash");
    }

    void summaries()
    {
        QFETCH(Summaries::Status, status);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, monitored);
        QFETCH(QStringList, feedsDown);
        QFETCH(QStringList, withIncidents);
        QFETCH(QString, worst);
        QFETCH(qint64, openCount);
        QFETCH(QString, symbol);

        QCOMPARE(keys(Summaries::monitored(status)), monitored);
        QCOMPARE(keys(Summaries::feedsDown(status)), feedsDown);
        QCOMPARE(keys(Summaries::withIncidents(status)), withIncidents);
        QCOMPARE(shown(Summaries::worst(status)), worst);
        QCOMPARE(Summaries::openCount(status), openCount);
        QCOMPARE(Summaries::menuBarSymbol(status, signedIn), symbol);

        // The one pass the tray item and the panel read gives the same values.
        const Summaries::Summary summary = Summaries::Summary::of(status, signedIn);
        QCOMPARE(keys(summary.monitored), monitored);
        QCOMPARE(keys(summary.feedsDown), feedsDown);
        QCOMPARE(keys(summary.withIncidents), withIncidents);
        QCOMPARE(shown(summary.worst), worst);
        QCOMPARE(summary.openCount, openCount);
        QCOMPARE(summary.menuBarSymbol, symbol);
        // The severities run parallel to the incident list. Checking the sizes first keeps the
        // index in the loop below within both lists.
        QCOMPARE(summary.incidentSeverities.size(), summary.withIncidents.size());
        // Compares with the severity of the provider at the same place, so the severities must
        // follow the sorted order. The leading :: is needed because the fetched column declares a
        // local variable called worst.
        for (qsizetype index = 0; index < summary.withIncidents.size(); ++index)
            QCOMPARE(summary.incidentSeverities.at(index), ::worst(summary.withIncidents.at(index)));
    }

    // Odd keys get a major item and even keys a minor one, one item each, so only document order
    // separates providers within a group. The expected result is 1, 3, ... 39 and then 0, 2, ...
    // 38.
    void manyEqualProvidersKeepDocumentOrder()
    {
        // Long enough that a sort which is not stable would shuffle equal providers.
        QList<Provider> providers;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            const QByteArray key = QByteArray::number(i);
            providers.append(provider(key.constData(), "incident", {i % 2 ? "major" : "minor"}));
            if (i % 2)
                expected.append(QString::fromLatin1(key));
        }
        for (int i = 0; i < 40; i += 2)
            expected.append(QString::number(i));
        QCOMPARE(keys(Summaries::withIncidents(document(providers))), expected);
    }

    void documentOrderOfProvidersIsKept()
    {
        const Summaries::Status status =
            document({provider("z", "operational"), provider("b", "disabled"), provider("a", "feed_down"),
                      provider("m", "incident", {"info"}), provider("c", "feed_down")});
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(keys(Summaries::monitored(status)), (QStringList{"z", "a", "m", "c"}));
        QCOMPARE(keys(Summaries::feedsDown(status)), (QStringList{"a", "c"}));
        // The document itself still holds the disabled b, in its old place.
        QCOMPARE(keys(status->providers), (QStringList{"z", "b", "a", "m", "c"}));
    }
};

QTEST_GUILESS_MAIN(SummariesTest)
#include "tst_summaries.moc"
