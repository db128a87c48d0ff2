/*
 * Feeds incidentChanges() with the incidents known from one poll and those listed in the next, and
 * checks the notifications it returns and the known list it hands on. notifications() runs a table
 * of such pairs, built with incident(), and compares titles and threads in exact order; byKey()
 * gives an independent picture of which keys must be remembered. bodyAndAddress() chains two
 * calls, passing the known list of the first into the second, to follow an address from an
 * incident's opening to its resolution.
 */
#include "store/IncidentChanges.h"

#include <QMap>
#include <QTest>

// What a poll's active incidents change: which notifications, in which words and order, and
// what is remembered for the next poll.

namespace {

using Incidents = QList<ActiveIncident>;

ActiveIncident incident(const char *provider, const char *id, const char *severity, const char *url = nullptr)
{
    // The third member is a derived text, "AWS incident 1" for AWS and 1, which comes back as the
    // notification's body. A null pointer becomes nullopt, so a missing severity or address stays
    // distinct from an empty text.
    return ActiveIncident{QString::fromUtf8(provider), QString::fromUtf8(id),
                          QStringLiteral("%1 incident %2").arg(QString::fromUtf8(provider), QString::fromUtf8(id)),
                          url ? std::optional(QString::fromUtf8(url)) : std::nullopt,
                          severity ? std::optional(QString::fromUtf8(severity)) : std::nullopt};
}

// The incidents by their keys written out, as the known ones must be ordered and told apart.
QMap<QString, ActiveIncident> byKey(const Incidents &incidents)
{
    // QMap sorts by the key's text and holds a key once, but insert() overwrites, so of two equal
    // keys the later incident stays. notifications() therefore uses just the keys and checks the
    // severity of a repeated incident separately.
    QMap<QString, ActiveIncident> known;
    for (const ActiveIncident &each : incidents)
        known.insert(incidentKey(each), each);
    return known;
}

} // namespace

// Makes the types usable as test columns; QList<ActiveIncident> needs no line of its own, since Qt
// derives it from the element type.
Q_DECLARE_METATYPE(ActiveIncident)
Q_DECLARE_METATYPE(Severity)

class IncidentChangesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notifications_data()
    {
        // Needed beside `known`, because an empty list can't express that there was no earlier
        // poll.
        QTest::addColumn<bool>("firstPoll");
        QTest::addColumn<Incidents>("known");
        QTest::addColumn<Incidents>("current");
        QTest::addColumn<Severity>("floor");
        QTest::addColumn<bool>("notifyResolved");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("threads");

        const auto aws = incident("AWS", "1", "major");
        QTest::newRow("the first poll is silent")
            << true << Incidents() << Incidents{aws} << Severity::major << true << QStringList() << QStringList();
        QTest::newRow("a new major incident")
            << false << Incidents() << Incidents{aws} << Severity::major << true
            << QStringList{QStringLiteral("🔴 AWS — Major incident")} << QStringList{QStringLiteral("incidents")};
        QTest::newRow("a new critical incident has its own symbol and thread")
            << false << Incidents() << Incidents{incident("Azure", "7", "CRITICAL")} << Severity::major << true
            << QStringList{QStringLiteral("🚨 Azure — Critical incident")} << QStringList{QStringLiteral("critical")};
        QTest::newRow("below the floor") << false << Incidents() << Incidents{incident("AWS", "2", "minor")}
                                         << Severity::major << true << QStringList() << QStringList();
        // The floor is inclusive: the missing severity counts as minor, and minor meets a floor of
        // minor.
        QTest::newRow("no severity counts as minor")
            << false << Incidents() << Incidents{incident("AWS", "3", nullptr)} << Severity::minor << true
            << QStringList{QStringLiteral("🔴 AWS — Minor incident")} << QStringList{QStringLiteral("incidents")};
        QTest::newRow("a floor of info lets everything through")
            << false << Incidents() << Incidents{incident("GCP", "4", "info")} << Severity::info << true
            << QStringList{QStringLiteral("🔴 GCP — Info incident")} << QStringList{QStringLiteral("incidents")};
        QTest::newRow("still open") << false << Incidents{aws} << Incidents{aws} << Severity::major << true
                                    << QStringList() << QStringList();
        QTest::newRow("resolved") << false << Incidents{aws} << Incidents() << Severity::major << true
                                  << QStringList{QStringLiteral("✅ AWS — Resolved")}
                                  << QStringList{QStringLiteral("incidents")};
        QTest::newRow("resolutions not wanted")
            << false << Incidents{aws} << Incidents() << Severity::major << false << QStringList() << QStringList();
        // The floor applies to resolutions too, by the severity the incident was known with.
        QTest::newRow("resolved below the floor") << false << Incidents{incident("AWS", "2", "minor")} << Incidents()
                                                  << Severity::major << true << QStringList() << QStringList();
        QTest::newRow("listed twice in one poll counts once")
            << false << Incidents() << Incidents{aws, aws} << Severity::major << true
            << QStringList{QStringLiteral("🔴 AWS — Major incident")} << QStringList{QStringLiteral("incidents")};
        // The critical repeat leaves no trace: title, symbol and thread follow the first entry.
        QTest::newRow("listed twice with different severities: the first counts")
            << false << Incidents() << Incidents{aws, incident("AWS", "1", "critical")} << Severity::major << true
            << QStringList{QStringLiteral("🔴 AWS — Major incident")} << QStringList{QStringLiteral("incidents")};
        // Y moves to the front as critical, Z and X keep their listed order, and AWS is silent as
        // it was known already. Of those gone, B comes before D by key, though listed after it,
        // and C is minor and so below the floor. That makes five notifications.
        QTest::newRow("new ones as listed, critical first; resolved ones by provider and id")
            << false
            << Incidents{incident("D", "1", "major"), incident("B", "1", "major"), incident("C", "1", "minor"), aws}
            << Incidents{incident("Z", "1", "major"), incident("Y", "1", "critical"), incident("X", "1", "major"), aws}
            << Severity::major << true
            << QStringList{QStringLiteral("🚨 Y — Critical incident"), QStringLiteral("🔴 Z — Major incident"),
                           QStringLiteral("🔴 X — Major incident"), QStringLiteral("✅ B — Resolved"),
                           QStringLiteral("✅ D — Resolved")}
            << QStringList{QStringLiteral("critical"), QStringLiteral("incidents"), QStringLiteral("incidents"),
                           QStringLiteral("incidents"), QStringLiteral("incidents")};
        QTest::newRow("the same id at another provider is another incident")
            << false << Incidents{aws} << Incidents{aws, incident("GCP", "1", "major")} << Severity::major << true
            << QStringList{QStringLiteral("🔴 GCP — Major incident")} << QStringList{QStringLiteral("incidents")};
        // Keys are compared as provider, "|" and id written out, also where one provider begins
        // another or holds a bar itself.
        const Incidents alike{incident("AWS", "1", "major"), incident("AWS-EU", "1", "major"),
                              incident("AWS2", "10", "major"), incident("AWS|x", "1", "major"),
                              incident("AW", "S|2", "major")};
        // The current list is the known one reversed, so a comparison that relies on both having
        // the same order would report false changes.
        QTest::newRow("still open in another order, providers beginning alike")
            << false << alike << Incidents(alike.crbegin(), alike.crend()) << Severity::major << true << QStringList()
            << QStringList();
        // In character order "-" comes before digits, digits before letters, and "|" after them,
        // so the keys sort as AWS-EU|1, AWS2|10, AWS|1, AWS|x|1, AW|S|2. Sorting by provider alone
        // would put AWS before AWS2 and give the resolutions in the wrong order.
        QTest::newRow("resolved among providers beginning alike")
            << false << alike << Incidents{incident("AWS-EU", "1", "major"), incident("AW", "S|2", "major")}
            << Severity::major << true
            << QStringList{QStringLiteral("✅ AWS2 — Resolved"), QStringLiteral("✅ AWS — Resolved"),
                           QStringLiteral("✅ AWS|x — Resolved")}
            << QStringList{QStringLiteral("incidents"), QStringLiteral("incidents"), QStringLiteral("incidents")};
        // Both keys come out as "a|b|c", from "a|b" and "c" as well as from "a" and "b|c", so the
        // second, critical one is taken for a repeat.
        QTest::newRow("one key written two ways counts once")
            << false << Incidents() << Incidents{incident("a|b", "c", "major"), incident("a", "b|c", "critical")}
            << Severity::major << true << QStringList{QStringLiteral("🔴 a|b — Major incident")}
            << QStringList{QStringLiteral("incidents")};
        QTest::newRow("new ones before resolved ones")
            << false << Incidents{aws} << Incidents{incident("GCP", "9", "critical")} << Severity::major << true
            << QStringList{QStringLiteral("🚨 GCP — Critical incident"), QStringLiteral("✅ AWS — Resolved")}
            << QStringList{QStringLiteral("critical"), QStringLiteral("incidents")};
    }

    void notifications()
    {
        QFETCH(bool, firstPoll);
        QFETCH(Incidents, known);
        QFETCH(Incidents, current);
        QFETCH(Severity, floor);
        QFETCH(bool, notifyResolved);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, threads);

        // nullopt stands for no earlier poll and an empty KnownIncidents for a poll that found
        // nothing; with the second new incidents are reported, with the first they aren't.
        const IncidentChanges changes = incidentChanges(firstPoll ? std::nullopt : std::optional(KnownIncidents(known)),
                                                        current, floor, notifyResolved);

        QStringList shownTitles;
        QStringList shownThreads;
        for (const Notification &notification : changes.notifications) {
            shownTitles.append(notification.title);
            shownThreads.append(notification.threadIdentifier);
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownThreads, threads);
        // Whatever was said, the next poll compares with this one's incidents.
        QCOMPARE(changes.known.keys(), byKey(current).keys());
        // An incident listed twice is remembered as first listed.
        for (qsizetype i = 0; i < changes.known.size(); ++i) {
            // current.first() isn't reached with an empty list: the key comparison above returns
            // on a mismatch, so an empty current means an empty known and the loop has no turn.
            if (incidentKey(changes.known.at(i)) == incidentKey(current.first()))
                QCOMPARE(changes.known.at(i).severity, current.first().severity);
        }
    }

    void bodyAndAddress()
    {
        const ActiveIncident opened = incident("AWS", "1", "major", "https://status.example/aws/1");
        const IncidentChanges first = incidentChanges(KnownIncidents(), {opened}, Severity::major, true);
        QCOMPARE(first.notifications.size(), 1);
        QCOMPARE(first.notifications.first().body, QStringLiteral("AWS incident 1"));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(first.notifications.first().userInfo,
                 (QVariantMap{{QStringLiteral("url"), QStringLiteral("https://status.example/aws/1")}}));

        // A resolution carries the address it was known with; no address means no user info.
        const IncidentChanges second =
            incidentChanges(first.known, {incident("GCP", "2", "major")}, Severity::major, true);
        // AWS is absent from the second poll and counts as resolved. New incidents come before
        // resolved ones, so first() is GCP and last() is AWS.
        QCOMPARE(second.notifications.size(), 2);
        QVERIFY(second.notifications.first().userInfo.isEmpty());
        QCOMPARE(second.notifications.last().title, QStringLiteral("✅ AWS — Resolved"));
        // The address can only have come from first.known, as the second list doesn't contain AWS.
        QCOMPARE(second.notifications.last().userInfo.value(QStringLiteral("url")),
                 QStringLiteral("https://status.example/aws/1"));
    }
};

QTEST_GUILESS_MAIN(IncidentChangesTest)
#include "tst_incident_changes.moc"
