// The panel's texts, colours and orders, computed from the store's state.

#include "Providers.h"
#include "ui/Presenters.h"

#include <QLocale>
#include <QtTest>

using Presenters::Colour;

// Checks the texts, colours and orders the Presenters functions compute, with small status
// documents as input and no window. Most tests come as a pair: a _data slot declares columns and
// rows, and the slot of the same name fetches one row at a time and compares. The helpers above
// the class build the documents, accounts and providers the rows use, with times held against one
// fixed moment. The metatype declarations let these types travel as column values. Expected texts
// are literals, so a change of wording in Presenters needs the matching rows changed too.
Q_DECLARE_METATYPE(Presenters::Status)
Q_DECLARE_METATYPE(std::optional<MeResponse>)
Q_DECLARE_METATYPE(Provider)

namespace {

// A fixed clock. subline() receives it as an argument, so "10 min. ago" stays true whenever the
// test runs.
const QDateTime now(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
// Ten minutes before now, in the text form a document's last run has: 12:00 less 11:50.
const QString tenMinutesAgo = QStringLiteral("2025-03-14T11:50:00Z");
// A middle dot with a space on both sides. The subline rows join their parts with it; the headline
// and tray rows spell it out in their literals.
const QString separator = QStringLiteral(" \u00B7 ");

using Providers::provider;

// For the sorting rows: the key identifies the provider in the result while the name alone is
// varied, so an expected order can be given as keys even where two names are equal.
Provider named(const char *key, const QString &name)
{
    Provider result = provider(key, "operational");
    result.name = name;
    return result;
}

// `count` providers in `state` with keys made from `prefix`.
QList<Provider> several(int count, const char *prefix, const char *state,
                        std::initializer_list<const char *> severities = {})
{
    QList<Provider> result;
    // Numbering starts at 0, so three providers with the prefix "inc" get the keys inc0, inc1 and
    // inc2. Rows that join several lists use a different prefix for each, which keeps the keys
    // distinct. The bytes behind qPrintable live until the end of the full statement, long enough
    // for the call.
    for (int i = 0; i < count; ++i)
        result.append(
            provider(qPrintable(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i)), state, severities));
    return result;
}

// Wraps the response in a Status that holds a document. A default Presenters::Status() stands for
// no document yet, which is a different case from document({}), a document with an empty provider
// list.
Presenters::Status document(const QList<Provider> &providers, const std::optional<QString> &lastRun = std::nullopt)
{
    // The members are filled by position, so a field added to or moved within StatusResponse has
    // to be matched here.
    return StatusResponse{lastRun, std::nullopt, providers, {}, std::nullopt, std::nullopt};
}

// Builds a present account; rows for the time before the account is known pass an empty optional
// instead. Only the channels flag varies, the other Setup flag stays true.
std::optional<MeResponse> account(const QString &orgName, bool channels)
{
    return MeResponse{Account{orgName}, Setup{true, channels}};
}

using Providers::keys;

// Reduces items to their titles, so one comparison covers which items were kept and in what order,
// and a failure names the titles.
QStringList titles(const QList<OpenItem> &items)
{
    QStringList result;
    for (const OpenItem &each : items)
        result.append(each.title);
    return result;
}

// Makes absent and empty distinguishable in one QString: an empty text becomes two quotes, a
// missing one becomes (absent). Expected values in the rows therefore carry the quotes themselves.
QString shown(const std::optional<QString> &text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("(absent)");
}

} // namespace

class PresentersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name, once, before the first test function. Set any later,
    // the locale could miss the formatter's first use and "10 min. ago" could come out in the
    // machine's language.
    void initTestCase()
    {
        // The subline's phrase follows the user's locale, and its formatter is made on first use.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The rows cover the order of decisions: signed out first, then no document, then incidents,
    // then unreachable feeds, then all operational.
    void header_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Presenters::Status>("status");
        QTest::addColumn<Colour>("colour");
        QTest::addColumn<QString>("headline");

        QTest::newRow("not signed in, even with a critical document")
            << false << document({provider("q", "incident", {"critical"})}) << Colour::secondary
            << QStringLiteral("Quorvane");
        QTest::newRow("not signed in, no document")
            << false << Presenters::Status() << Colour::secondary << QStringLiteral("Quorvane");
        QTest::newRow("signed in before the first document")
            << true << Presenters::Status() << Colour::secondary << QStringLiteral("Loading\u2026");
        // 7 + 2 + 1 gives the 10 monitored providers, of which 2 + 1 report incidents. The single
        // critical item decides the colour over the minor ones.
        QTest::newRow("3 of 10 providers with incidents, worst critical")
            << true
            << document(several(7, "ok", "operational") + several(2, "inc", "incident", {"minor"})
                        + several(1, "crit", "incident", {"critical", "info"}))
            << Colour::red << QStringLiteral("3 of 10 providers reporting incidents");
        // A provider whose feed is down still counts as monitored, hence 1 of 2. With an incident
        // present the headline leaves the unreachable feed out.
        QTest::newRow("worst major is orange, and a feed down does not change the headline")
            << true << document(several(1, "down", "feed_down") + several(1, "inc", "incident", {"major"}))
            << Colour::orange << QStringLiteral("1 of 2 providers reporting incidents");
        // The list holds four providers, but the three disabled ones are left out of both numbers,
        // giving 1 of 1. The upper-case severity also shows that letter case is ignored.
        QTest::newRow("worst minor is blue; disabled providers are not counted")
            << true << document(several(1, "inc", "incident", {"MINOR"}) + several(3, "off", "disabled"))
            << Colour::blue << QStringLiteral("1 of 1 providers reporting incidents");
        // An incident keeps the header from turning green even at the lowest severity; the colour
        // then follows that severity.
        QTest::newRow("worst info is secondary, not green")
            << true << document(several(1, "inc", "incident", {"info"}) + several(1, "ok", "operational"))
            << Colour::secondary << QStringLiteral("1 of 2 providers reporting incidents");
        // Unreachable feeds show in the headline only when no provider has an incident. The number
        // is that of the feeds down, not of the monitored providers.
        QTest::newRow("no incidents, 2 feeds down out of 10")
            << true << document(several(8, "ok", "operational") + several(2, "down", "feed_down")) << Colour::orange
            << QStringLiteral("Operational \u00B7 2 feed(s) unreachable");
        // Twelve providers are listed and ten counted: not_configured is left out of the total, as
        // disabled is.
        QTest::newRow("no incidents, no feeds down, 10 monitored")
            << true << document(several(10, "ok", "operational") + several(2, "nc", "not_configured")) << Colour::green
            << QStringLiteral("All 10 providers operational");
        // An empty list is a document that has arrived, so it must not read as loading; with
        // nothing wrong in it, it is green with a count of 0.
        QTest::newRow("an empty list of providers")
            << true << document({}) << Colour::green << QStringLiteral("All 0 providers operational");
    }

    void header()
    {
        QFETCH(bool, signedIn);
        QFETCH(Presenters::Status, status);
        QFETCH(Colour, colour);
        QFETCH(QString, headline);
        // Colours are compared by name so that a failure prints readable text. This relies on
        // colourName giving different colours different names.
        QCOMPARE(Presenters::colourName(Presenters::headerColour(signedIn, status)), Presenters::colourName(colour));
        QCOMPARE(Presenters::headline(signedIn, status), headline);
    }

    void subline_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Presenters::Status>("status");
        QTest::addColumn<std::optional<MeResponse>>("me");
        QTest::addColumn<QString>("subline");

        // These documents share one last run, so the rows that use them differ in the count of
        // open incidents, the account and the sign-in.
        const Presenters::Status none = document(several(3, "ok", "operational"), tenMinutesAgo);
        const Presenters::Status one = document(several(1, "inc", "incident", {"minor"}), tenMinutesAgo);
        // Three items in total, but the critical one belongs to an operational provider. Only the
        // two under the incident provider count, so the expected text says 2.
        const Presenters::Status two =
            document(several(1, "inc", "incident", {"minor", "major"}) + several(1, "op", "operational", {"critical"}),
                     tenMinutesAgo);

        // Being signed out wins over everything else: the document and the account given here must
        // leave no trace in the text.
        QTest::newRow("not signed in") << false << none << account(QStringLiteral("Contoso"), true)
                                       << QStringLiteral("Sign in to see live cloud status");
        QTest::newRow("before the first document")
            << true << Presenters::Status() << account(QStringLiteral("Contoso"), true)
            << QStringLiteral("Loading your status\u2026");
        // Without an account the organisation part and its separator are both dropped, so the text
        // starts directly with "Checked".
        QTest::newRow("no account document: begins with Checked; 0 open incidents")
            << true << none << std::optional<MeResponse>()
            << QStringLiteral("Checked 10 min. ago") + separator + QStringLiteral("0 open incidents");
        QTest::newRow("with account document: the organisation first")
            << true << none << account(QStringLiteral("Contoso"), true)
            << QStringLiteral("Contoso") + separator + QStringLiteral("Checked 10 min. ago") + separator
                + QStringLiteral("0 open incidents");
        // The presence of the account decides, not the length of the name. An empty name still
        // adds its part, so the text starts with the separator.
        QTest::newRow("empty organisation name keeps the separator")
            << true << none << account(QString(), false)
            << separator + QStringLiteral("Checked 10 min. ago") + separator + QStringLiteral("0 open incidents");
        // Exactly one takes the singular; 0 and 2 in the neighbouring rows take the plural.
        QTest::newRow("1 open incident is singular")
            << true << one << std::optional<MeResponse>()
            << QStringLiteral("Checked 10 min. ago") + separator + QStringLiteral("1 open incident");
        QTest::newRow("2 open incidents, items outside incident providers not counted")
            << true << two << std::optional<MeResponse>()
            << QStringLiteral("Checked 10 min. ago") + separator + QStringLiteral("2 open incidents");
        // The helper's default leaves the last run absent, which reads as "never" and not as an
        // empty time.
        QTest::newRow("no last run reads never")
            << true << document(several(1, "ok", "operational")) << std::optional<MeResponse>()
            << QStringLiteral("Checked never") + separator + QStringLiteral("0 open incidents");
        // 11:59:30.5 is 29.5 seconds before now. The text also has a fraction and a numeric offset
        // in place of Z, so both forms must be understood.
        QTest::newRow("last run under a minute ago reads just now")
            << true << document(several(1, "ok", "operational"), QStringLiteral("2025-03-14T11:59:30.5+00:00"))
            << std::optional<MeResponse>()
            << QStringLiteral("Checked just now") + separator + QStringLiteral("0 open incidents");
    }

    void subline()
    {
        QFETCH(bool, signedIn);
        QFETCH(Presenters::Status, status);
        QFETCH(std::optional<MeResponse>, me);
        QFETCH(QString, subline);
        QCOMPARE(Presenters::subline(signedIn, status, me, now), subline);
    }

    // The nudge needs an account that is known and has no channels, so an account that has not
    // arrived yet shows none.
    void nudgeAndEmptyState()
    {
        QVERIFY(!Presenters::showsNudge(std::nullopt));
        QVERIFY(!Presenters::showsNudge(account(QStringLiteral("Contoso"), true)));
        QVERIFY(Presenters::showsNudge(account(QStringLiteral("Contoso"), false)));

        QVERIFY(!Presenters::showsNoIncidents(std::nullopt));
        QVERIFY(Presenters::showsNoIncidents(document({})));
        // The provider's state decides here, not its items: an operational provider with a
        // critical item still counts as no incidents.
        QVERIFY(Presenters::showsNoIncidents(document({provider("o", "operational", {"critical"})})));
        // The reverse case: a provider in the incident state with no items at all is enough to
        // hide the empty state.
        QVERIFY(!Presenters::showsNoIncidents(document({provider("e", "incident")})));
    }

    void card_data()
    {
        QTest::addColumn<Provider>("provider");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("count");
        // Compared in the form shown() gives, which is why the expected texts below contain
        // escaped quotes.
        QTest::addColumn<QString>("more"); // "(absent)" when there is no link
        QTest::addColumn<Colour>("colour");

        // Items are numbered from 1 in document order. Sorted by severity they run 2, 6, 4, 1, 3,
        // 5; the first four stay, and 6 - 4 = 2 go into the link. Items 2 and 6 are both critical
        // and keep their order, as 1 and 3 do among the minor ones.
        QTest::newRow("most severe first, stable, first four kept")
            << provider("p", "incident", {"minor", "critical", "minor", "major", "info", "critical"})
            << QStringList{"p item 2", "p item 6", "p item 4", "p item 1"} << QStringLiteral("6 open")
            << QStringLiteral("\"+2 more in the portal\"") << Colour::red;
        // The boundary: 4 - 4 leaves nothing over, so the link must be absent and not read "+0
        // more".
        QTest::newRow("exactly four items, no link")
            << provider("p", "incident", {"info", "minor", "major", "critical"})
            << QStringList{"p item 4", "p item 3", "p item 2", "p item 1"} << QStringLiteral("4 open")
            << QStringLiteral("(absent)") << Colour::red;
        QTest::newRow("five items link one more")
            << provider("p", "incident", {"major", "major", "major", "major", "major"})
            << QStringList{"p item 1", "p item 2", "p item 3", "p item 4"} << QStringLiteral("5 open")
            << QStringLiteral("\"+1 more in the portal\"") << Colour::orange;
        // The one minor item comes last in the document and must still lead, so sorting has to
        // happen before the cut to four. Its severity also sets the card's colour.
        QTest::newRow("twelve items link eight more")
            << provider(
                   "p", "incident",
                   {"info", "info", "info", "info", "info", "info", "info", "info", "info", "info", "info", "minor"})
            << QStringList{"p item 12", "p item 1", "p item 2", "p item 3"} << QStringLiteral("12 open")
            << QStringLiteral("\"+8 more in the portal\"") << Colour::blue;
        // The first three entries read as minor, the fourth as major, the fifth as critical and
        // the last as info, so the order starts 5, 4, 1, 2. An unknown text therefore ranks above
        // info.
        QTest::newRow("letter case of critical and major does not matter; other texts are minor")
            << provider("p", "incident", {"", nullptr, "urgent", "MAJOR", "CriTical", "Info"})
            << QStringList{"p item 5", "p item 4", "p item 1", "p item 2"} << QStringLiteral("6 open")
            << QStringLiteral("\"+2 more in the portal\"") << Colour::red;
        // Long enough that a sort which is not stable would shuffle equal items.
        const std::initializer_list<const char *> alternating{
            "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor",
            "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor",
            "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor",
            "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor", "critical", "minor"};
        // The 20 critical items sit at the odd positions, so a stable sort starts 1, 3, 5, 7. The
        // link covers 40 - 4 = 36, critical and minor items alike.
        QTest::newRow("many equal severities keep document order")
            << provider("p", "incident", alternating) << QStringList{"p item 1", "p item 3", "p item 5", "p item 7"}
            << QStringLiteral("40 open") << QStringLiteral("\"+36 more in the portal\"") << Colour::red;
        // With no items there is no worst one to take, and the card falls back to info, which has
        // the secondary colour.
        QTest::newRow("no open items: 0 open in the colour of info")
            << provider("p", "incident") << QStringList() << QStringLiteral("0 open") << QStringLiteral("(absent)")
            << Colour::secondary;
    }

    void card()
    {
        // The fetched local hides the helper function provider(), so it cannot be called further
        // down in this function.
        QFETCH(Provider, provider);
        QFETCH(QStringList, rows);
        QFETCH(QString, count);
        QFETCH(QString, more);
        QFETCH(Colour, colour);
        const Presenters::Card card = Presenters::card(provider);
        QCOMPARE(card.key, provider.key);
        QCOMPARE(card.name, provider.name);
        QCOMPARE(titles(card.items), rows);
        // QCOMPARE leaves the function when it fails, so the loop below runs only on lists of
        // equal length and at(index) stays in range.
        QCOMPARE(card.severities.size(), card.items.size());
        // severities runs parallel to items after sorting and cutting. Checking each pair catches
        // a change that reorders one list and forgets the other.
        for (qsizetype index = 0; index < card.items.size(); ++index)
            QCOMPARE(card.severities.at(index), severityFromText(card.items.at(index).severity));
        QCOMPARE(card.countText, count);
        QCOMPARE(shown(card.moreText), more);
        QCOMPARE(Presenters::colourName(Presenters::severityColour(card.worst)), Presenters::colourName(colour));
    }

    void accessibleTexts_data()
    {
        QTest::addColumn<Provider>("provider");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("rows");

        // The rows follow the card's order, not the document's: item 2 is critical and is read
        // first.
        QTest::newRow("the count with the name, the worst severity in words, each row's severity")
            << provider("p", "incident", {"minor", "critical", "info"}) << QStringLiteral("P, 3 open")
            << QStringLiteral("Most severe: Critical")
            << QStringList{"CRITICAL: p item 2", "MINOR: p item 1", "INFO: p item 3"};
        QTest::newRow("one item") << provider("p", "incident", {"major"}) << QStringLiteral("P, 1 open")
                                  << QStringLiteral("Most severe: Major") << QStringList{"MAJOR: p item 1"};
        // The name gives the full count of 5 while just four rows are read, so the two numbers
        // differ on purpose.
        QTest::newRow("rows only for the items the card shows")
            << provider("p", "incident", {"minor", "minor", "minor", "minor", "minor"}) << QStringLiteral("P, 5 open")
            << QStringLiteral("Most severe: Minor")
            << QStringList{"MINOR: p item 1", "MINOR: p item 2", "MINOR: p item 3", "MINOR: p item 4"};
        QTest::newRow("no open items read as info") << provider("p", "incident") << QStringLiteral("P, 0 open")
                                                    << QStringLiteral("Most severe: Info") << QStringList();
    }

    void accessibleTexts()
    {
        QFETCH(Provider, provider);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QStringList, rows);
        const Presenters::Card card = Presenters::card(provider);
        QCOMPARE(Presenters::cardAccessibleName(card), name);
        QCOMPARE(Presenters::cardAccessibleDescription(card), description);
        QStringList read;
        // The text is made from the item and the severity at the same index, the pairing that
        // card() checks.
        for (qsizetype index = 0; index < card.items.size(); ++index)
            read.append(Presenters::itemAccessibleName(card.items.at(index), card.severities.at(index)));
        QCOMPARE(read, rows);
    }

    void openText_data()
    {
        QTest::addColumn<qint64>("open");
        QTest::addColumn<QString>("text");
        // The cast matters: Qt Test requires the streamed type to match the column's, and a plain
        // 0 would be an int.
        QTest::newRow("none") << qint64(0) << QStringLiteral("0 open");
        QTest::newRow("one, no plural") << qint64(1) << QStringLiteral("1 open");
        // The number is written in full and without a thousands separator, even though the default
        // locale is set to US English.
        QTest::newRow("past the tray's 99") << qint64(1234) << QStringLiteral("1234 open");
    }

    void openText()
    {
        QFETCH(qint64, open);
        QFETCH(QString, text);
        QCOMPARE(Presenters::openText(open), text);
    }

    void itemAddress_data()
    {
        // A QVariant can hold nothing as well as an empty string, a difference these rows need and
        // a plain QString column would lose in comparisons.
        QTest::addColumn<QVariant>("url"); // a null QVariant is no address
        QTest::addColumn<QVariant>("page");
        QTest::addColumn<QString>("opened");
        QTest::newRow("the item's own page")
            << QVariant(QStringLiteral("https://s.example/1")) << QVariant(QStringLiteral("https://s.example"))
            << QStringLiteral("\"https://s.example/1\"");
        QTest::newRow("the provider's page when the item has none")
            << QVariant() << QVariant(QStringLiteral("https://s.example")) << QStringLiteral("\"https://s.example\"");
        QTest::newRow("nothing when neither has one") << QVariant() << QVariant() << QStringLiteral("(absent)");
        // Only a missing address falls back to the provider's page. An empty one is present, so
        // the result is the empty text, shown as two quotes.
        QTest::newRow("an empty item address is still the item's")
            << QVariant(QStringLiteral("")) << QVariant(QStringLiteral("https://s.example")) << QStringLiteral("\"\"");
    }

    void itemAddress()
    {
        QFETCH(QVariant, url);
        QFETCH(QVariant, page);
        QFETCH(QString, opened);
        // Tests isValid and not emptiness, so a variant holding an empty string becomes a present,
        // empty optional.
        const auto optional = [](const QVariant &value) {
            return value.isValid() ? std::optional(value.toString()) : std::nullopt;
        };
        Provider owner = provider("p", "incident");
        owner.page = optional(page);
        const OpenItem item{QStringLiteral("Outage"), optional(url), std::nullopt};
        QCOMPARE(shown(Presenters::itemAddress(item, owner)), opened);
    }

    void gridOrder_data()
    {
        // The declaration of Provider as a metatype also serves its QList; the list needs none of
        // its own.
        QTest::addColumn<QList<Provider>>("monitored");
        QTest::addColumn<QStringList>("order");
        // The same visible name in two spellings: one code point for the accented letter, or a
        // plain e followed by a combining accent.
        const QString composed = QStringLiteral("\u00E9cloud");
        const QString decomposed = QStringLiteral("e\u0301cloud");

        QTest::newRow("upper-case initials before lower-case ones")
            << QList<Provider>{named("az", QStringLiteral("azure")), named("aws", QStringLiteral("AWS")),
                               named("cf", QStringLiteral("Cloudflare"))}
            << QStringList{"aws", "cf", "az"};
        // Compared as written, the decomposed name starts with e (U+0065) and would come before f
        // (U+0066). Composed, it starts with U+00E9 and comes after, which is the expected order.
        QTest::newRow("a decomposed accent sorts as the composed letter")
            << QList<Provider>{named("decomposed", decomposed), named("f", QStringLiteral("fcloud"))}
            << QStringList{"f", "decomposed"};
        // This row and the next give the two spellings in both orders. Breaking the tie by the raw
        // text or by the key would fail one of them.
        QTest::newRow("composed and decomposed names are equal and keep their order")
            << QList<Provider>{named("decomposed", decomposed), named("composed", composed)}
            << QStringList{"decomposed", "composed"};
        QTest::newRow("equal the other way round")
            << QList<Provider>{named("composed", composed), named("decomposed", decomposed)}
            << QStringList{"composed", "decomposed"};
        // Keys take no part in the order: b stays before a because it came first in the input.
        QTest::newRow("same names keep the order of monitored")
            << QList<Provider>{named("b", QStringLiteral("Same")), named("a", QStringLiteral("Same")),
                               named("c", QStringLiteral("Other"))}
            << QStringList{"c", "b", "a"};
        // Scalar values, not UTF-16 units: U+1D400 is above U+FF21 though its first unit is lower.
        QTest::newRow("a name beyond the basic plane sorts by its scalar value")
            << QList<Provider>{named("math", QStringLiteral("\U0001D400")), named("wide", QStringLiteral("\uFF21"))}
            << QStringList{"wide", "math"};
        // Z is U+005A and a is U+0061, so Z leads, where a locale-aware comparison would usually
        // put it last.
        QTest::newRow("no locale rules: a prefix sorts first, then Z before a")
            << QList<Provider>{named("ab", QStringLiteral("ab")), named("a", QStringLiteral("a")),
                               named("z", QStringLiteral("Z"))}
            << QStringList{"z", "a", "ab"};
    }

    void gridOrder()
    {
        QFETCH(QList<Provider>, monitored);
        QFETCH(QStringList, order);
        // Taken before the call to show that sorting leaves the caller's list in its own order.
        const QStringList before = keys(monitored);
        QCOMPARE(keys(Presenters::gridOrder(monitored)), order);
        QCOMPARE(keys(monitored), before);
    }

    // The tooltip follows a fixed preference: the last error when present, then the open count for
    // an incident, then "Operational". The dot ignores the error and follows the state and, for an
    // incident, the worst severity.
    void dotAndTooltip_data()
    {
        QTest::addColumn<Provider>("provider");
        QTest::addColumn<Colour>("dot");
        QTest::addColumn<QString>("tooltip");

        Provider down = provider("d", "feed_down");
        down.lastError = QStringLiteral("feed timed out");
        Provider incidentWithError = provider("e", "incident", {"major"});
        incidentWithError.lastError = QStringLiteral("partial read");
        Provider emptyError = provider("x", "operational");
        // Assigning an empty QString makes the optional present, unlike leaving it unset.
        emptyError.lastError = QString();

        QTest::newRow("incident critical is red, tooltip the count")
            << provider("c", "incident", {"minor", "critical", "info"}) << Colour::red << QStringLiteral("3 open");
        // An item built with a null severity reads as minor, hence blue and not the colour of
        // info.
        QTest::newRow("incident minor is blue")
            << provider("m", "incident", {nullptr}) << Colour::blue << QStringLiteral("1 open");
        QTest::newRow("incident without items is the colour of info")
            << provider("i", "incident") << Colour::secondary << QStringLiteral("0 open");
        QTest::newRow("feed down with last error: orange, tooltip the error")
            << down << Colour::orange << QStringLiteral("feed timed out");
        // The two results come from different sources: orange from the major item, the text from
        // the error, where the count would have read "1 open".
        QTest::newRow("last error wins over the count")
            << incidentWithError << Colour::orange << QStringLiteral("partial read");
        QTest::newRow("feed down without last error reads Operational")
            << provider("d", "feed_down") << Colour::orange << QStringLiteral("Operational");
        QTest::newRow("operational is green")
            << provider("o", "operational") << Colour::green << QStringLiteral("Operational");
        // Presence decides again: the empty error replaces "Operational". QString treats null and
        // empty as equal, so either passes.
        QTest::newRow("an empty last error is still shown") << emptyError << Colour::green << QString();
        QTest::newRow("an unknown state is secondary")
            << provider("u", "maintenance") << Colour::secondary << QStringLiteral("Operational");
        // States are matched with letter case, unlike severities. The critical item is therefore
        // ignored for both the colour and the count.
        QTest::newRow("Incident with a capital I is an unknown state")
            << provider("u", "Incident", {"critical"}) << Colour::secondary << QStringLiteral("Operational");
        QTest::newRow("Operational with a capital O is an unknown state")
            << provider("u", "Operational") << Colour::secondary << QStringLiteral("Operational");
        QTest::newRow("disabled is secondary")
            << provider("u", "disabled") << Colour::secondary << QStringLiteral("Operational");
    }

    void dotAndTooltip()
    {
        QFETCH(Provider, provider);
        QFETCH(Colour, dot);
        QFETCH(QString, tooltip);
        QCOMPARE(Presenters::colourName(Presenters::dot(provider)), Presenters::colourName(dot));
        QCOMPARE(Presenters::tooltip(provider), tooltip);
    }

    // These texts are fuller than the tooltip's: a feed that is down says so, and an unknown state
    // is named as unknown where the tooltip reads "Operational".
    void stateInWords_data()
    {
        QTest::addColumn<Provider>("provider");
        QTest::addColumn<QString>("words");

        Provider down = provider("d", "feed_down");
        down.lastError = QStringLiteral("feed timed out");
        Provider emptyError = provider("x", "operational");
        emptyError.lastError = QString();
        QTest::newRow("incident: worst severity and count")
            << provider("c", "incident", {"minor", "critical", "info"}) << QStringLiteral("Critical incident, 3 open");
        QTest::newRow("incident without items") << provider("i", "incident") << QStringLiteral("Info incident, 0 open");
        // The error is appended to the state, where the tooltip would show the error alone.
        QTest::newRow("feed down with its error")
            << down << QStringLiteral("Status feed unreachable. Last error: feed timed out");
        QTest::newRow("feed down, no error") << provider("d", "feed_down") << QStringLiteral("Status feed unreachable");
        QTest::newRow("operational") << provider("o", "operational") << QStringLiteral("Operational");
        // The opposite of the tooltip's rule: here an empty error is treated like a missing one.
        QTest::newRow("an empty error adds nothing") << emptyError << QStringLiteral("Operational");
        QTest::newRow("another state is not called operational")
            << provider("u", "maintenance") << QStringLiteral("Status unknown");
    }
    void stateInWords()
    {
        QFETCH(Provider, provider);
        QFETCH(QString, words);
        QCOMPARE(Presenters::stateInWords(provider), words);
    }

    void severityPillAndNotifyOption_data()
    {
        QTest::addColumn<Severity>("severity");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<Colour>("colour");
        QTest::addColumn<QString>("option");
        QTest::newRow("info") << Severity::info << QStringLiteral("INFO") << Colour::secondary
                              << QStringLiteral("Info and above");
        QTest::newRow("minor") << Severity::minor << QStringLiteral("MINOR") << Colour::blue
                               << QStringLiteral("Minor and above");
        QTest::newRow("major") << Severity::major << QStringLiteral("MAJOR") << Colour::orange
                               << QStringLiteral("Major and above");
        // Nothing ranks above critical, so the option says "only" instead of "and above".
        QTest::newRow("critical") << Severity::critical << QStringLiteral("CRITICAL") << Colour::red
                                  << QStringLiteral("Critical only");
    }

    void severityPillAndNotifyOption()
    {
        QFETCH(Severity, severity);
        QFETCH(QString, pill);
        QFETCH(Colour, colour);
        QFETCH(QString, option);
        QCOMPARE(Presenters::pillText(severity), pill);
        QCOMPARE(Presenters::colourName(Presenters::severityColour(severity)), Presenters::colourName(colour));
        QCOMPARE(Presenters::notifyOption(severity), option);
    }

    void trayCountAndToolTip_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Presenters::Status>("status");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("toolTip");

        // With no document the tooltip is the headline alone, without a count of incidents. A bare
        // literal may fill a QString column, since Qt Test converts it.
        QTest::newRow("signed out, no document") << false << Presenters::Status() << QString() << "Quorvane";
        QTest::newRow("loading") << true << Presenters::Status() << QString() << "Loading…";
        QTest::newRow("all clear counts zero in words, none on the icon")
            << true << document(several(2, "ok", "operational")) << QString()
            << "All 2 providers operational · 0 open incidents";
        QTest::newRow("one") << true << document(several(1, "inc", "incident", {"major"})) << "1"
                             << "1 of 1 providers reporting incidents · 1 open incident";
        // 33 providers with 3 items each make 99, the largest number the icon shows as it is.
        QTest::newRow("99 still fits") << true << document(several(33, "inc", "incident", {"minor", "minor", "minor"}))
                                       << "99"
                                       << "33 of 33 providers reporting incidents · 99 open incidents";
        // 50 x 2 = 100 is the first number the icon shortens; the tooltip keeps the exact value.
        QTest::newRow("100 reads 99+ on the icon, the number in the tooltip")
            << true << document(several(50, "inc", "incident", {"minor", "minor"})) << "99+"
            << "50 of 50 providers reporting incidents · 100 open incidents";
        // Being signed out changes the headline to the name but does not clear the count, which
        // comes from the document alone.
        QTest::newRow("an expired sign-in keeps the count of the last document")
            << false << document(several(1, "inc", "incident", {"major", "minor"})) << "2"
            << "Quorvane · 2 open incidents";
    }

    void trayCountAndToolTip()
    {
        QFETCH(bool, signedIn);
        QFETCH(Presenters::Status, status);
        QFETCH(QString, count);
        QFETCH(QString, toolTip);
        // Both texts are taken from one summary, as the icon and its tooltip need the same count.
        // The arguments come in the opposite order to headline() and headerColour().
        const Presenters::Summary summary = Presenters::Summary::of(status, signedIn);
        QCOMPARE(Presenters::trayCount(summary.openCount), count);
        QCOMPARE(Presenters::trayToolTip(summary), toolTip);
    }

    // The fixed words of the subject are already percent-encoded in the expected address; the
    // version follows them exactly as given.
    void supportMail_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("address");
        QTest::newRow("version 1.4.2") << QStringLiteral(
            "1.4.2") << QStringLiteral("mailto:help@q.example?subject=Quorvane%20for%20Linux%201.4.2");
        QTest::newRow("the version is appended without encoding")
            << QStringLiteral("2.0 beta")
            << QStringLiteral("mailto:help@q.example?subject=Quorvane%20for%20Linux%202.0 beta");
    }

    void supportMail()
    {
        QFETCH(QString, version);
        QFETCH(QString, address);
        QCOMPARE(Presenters::supportMailAddress(QStringLiteral("help@q.example"), version), address);
    }
};

// Runs with a QCoreApplication and no GUI application, so code reached from these tests must not
// need a display, widgets or fonts. The moc file included below is needed because the class with
// Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(PresentersTest)
#include "tst_presenters.moc"
