#include "ui/StatusBar.h"

#include <QJsonArray>
#include <QTest>

using StatusBar::State;

Q_DECLARE_METATYPE(State)

namespace {

State signedIn()
{
    State state;
    state.configured = true;
    state.signedIn = true;
    state.headline = QStringLiteral("All clear");
    state.subline = QStringLiteral("Acme · 12 providers");
    return state;
}

State withIncidents(qint64 providers)
{
    State state = signedIn();
    state.headline = QStringLiteral("Incidents open");
    for (qint64 i = 0; i < providers; ++i) {
        state.affected.append({QStringLiteral("P%1").arg(i + 1), i + 1});
        state.openCount += i + 1;
    }
    state.worst = Severity::major;
    return state;
}

} // namespace

class StatusBarTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void face_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tooltip");

        State unconfigured;
        unconfigured.error = QStringLiteral("App is missing config.json. Reinstall Quorvane.");
        unconfigured.headline = QStringLiteral("Quorvane");
        QTest::newRow("not configured") << unconfigured << "!" << "not-configured" << QStringList{"not-configured"}
                                        << "Quorvane: App is missing config.json. Reinstall Quorvane."
                                        << "Quorvane\nApp is missing config.json. Reinstall Quorvane.";

        State signedOut = signedIn();
        signedOut.signedIn = false;
        signedOut.headline = QStringLiteral("Sign in");
        signedOut.subline.clear();
        QTest::newRow("signed out") << signedOut << "–" << "signed-out" << QStringList{"signed-out"}
                                    << "Quorvane: signed out" << "Sign in";

        QTest::newRow("all clear") << signedIn() << "✓" << "ok" << QStringList{"ok"} << "Quorvane: no open incidents"
                                   << "All clear\nAcme · 12 providers";

        State failing = signedIn();
        failing.error = QStringLiteral("Couldn't reach the service.");
        QTest::newRow("error without incidents") << failing << "!" << "error" << QStringList{"error"}
                                                 << "Quorvane: Couldn't reach the service."
                                                 << "All clear\nAcme · 12 providers\nCouldn't reach the service.";

        QTest::newRow("incidents") << withIncidents(2) << "▲ 3" << "incidents" << QStringList{"incidents", "major"}
                                   << "Quorvane: 3 open (Major) · P1, P2"
                                   << "Incidents open\nAcme · 12 providers\nP1 · 1 open\nP2 · 2 open";

        State many = withIncidents(5);
        many.subline.clear();
        QTest::newRow("more providers than the line names") << many << "▲ 15" << "incidents" << QStringList{"incidents", "major"}
                                                           << "Quorvane: 15 open (Major) · P1, P2, P3, +2 more"
                                                           << "Incidents open\nP1 · 1 open\nP2 · 2 open\nP3 · 3 open\nP4 · 4 open\nP5 · 5 open";

        State stale = withIncidents(1);
        stale.error = QStringLiteral("Couldn't reach the service.");
        QTest::newRow("incidents kept beside an error") << stale << "▲ 1" << "incidents" << QStringList{"incidents", "major", "error"}
                                                        << "Quorvane: 1 open (Major) · P1"
                                                        << "Incidents open\nAcme · 12 providers\nCouldn't reach the service.\nP1 · 1 open";

        State hostile = withIncidents(1);
        hostile.affected.first().name = QStringLiteral("Evil\n\x1b[31mCorp\r\t\u202e");
        QTest::newRow("outside names stay on their line")
            << hostile << "▲ 1" << "incidents" << QStringList{"incidents", "major"} << "Quorvane: 1 open (Major) · Evil [31mCorp"
            << "Incidents open\nAcme · 12 providers\nEvil [31mCorp · 1 open";
    }

    void face()
    {
        QFETCH(State, state);
        const StatusBar::Face face = StatusBar::face(state);
        QTEST(face.text, "text");
        QTEST(face.alt, "alt");
        QTEST(face.classes, "classes");
        QTEST(face.line, "line");
        QTEST(face.tooltip, "tooltip");
        QVERIFY(!face.line.contains(QLatin1Char('\n')));
    }

    void sanitised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Azure Front Door" << "Azure Front Door";
        QTest::newRow("line breaks and tabs") << "a\nb\r\nc\td" << "a b c d";
        QTest::newRow("escape sequence") << "\x1b]0;title\x07x" << "]0;title x";
        QTest::newRow("C1 controls") << "a\u0085b\u009bc" << "a b c";
        QTest::newRow("delete") << "a\x7f" "b" << "a b";
        QTest::newRow("direction override") << "abc\u202edef" << "abcdef";
        QTest::newRow("line separator") << "a\u2028b\u2029c" << "a b c";
        QTest::newRow("accents and symbols stay") << "Zürich ✓ 東京" << "Zürich ✓ 東京";
        QTest::newRow("only controls") << "\n\t\r" << "";
    }

    void sanitised()
    {
        QFETCH(QString, text);
        QTEST(StatusBar::sanitised(text), "expected");
    }

    // waybar renders its texts as markup: what comes from outside must not become markup.
    void waybarEscapesMarkup()
    {
        State state = withIncidents(1);
        state.affected.first().name = QStringLiteral("<b>A&B</b>");
        const QJsonObject object = StatusBar::waybar(StatusBar::face(state));
        QCOMPARE(object.keys(), (QStringList{"alt", "class", "text", "tooltip"}));
        QVERIFY2(object.value(QStringLiteral("tooltip")).toString().endsWith(QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt; · 1 open")),
                 qPrintable(object.value(QStringLiteral("tooltip")).toString()));
        QCOMPARE(object.value(QStringLiteral("class")).toArray(), (QJsonArray{"incidents", "major"}));
        QCOMPARE(object.value(QStringLiteral("alt")).toString(), QStringLiteral("incidents"));
    }
};

QTEST_GUILESS_MAIN(StatusBarTest)
#include "tst_status_bar.moc"
