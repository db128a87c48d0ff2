/*
 * Checks what StatusBar prints for a given state, and that names and messages from outside stay
 * plain text once a bar reads them. One group of helpers builds states: signedIn() is the base,
 * withIncidents() adds providers to it, and carrying() plants one text at a chosen place. Another
 * group plays the bars, splitting a printed line into shown text and acted-on tags. The bar test
 * sends a state through StatusBar::face(), for waybar also through StatusBar::waybar(), then into
 * the matching reader. A slot with a _data partner runs once per row of it, so column names must
 * match those fetched.
 */
#include "cli/StatusBar.h"

#include <QJsonArray>
#include <QTest>
#include <QXmlStreamReader>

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

// The i-th provider is named P followed by i and has i open incidents, so n providers give
// n(n+1)/2 in all: 2 give 3, 5 give 15. openCount is summed here because it is a field of its own
// beside the list.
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

// A look-ahead past the last character gives the null QChar, which equals none of the delimiters
// tested for, so the readers need no bounds check of their own.
QChar charAt(const QString &text, qsizetype i)
{
    return i < text.size() ? text.at(i) : QChar();
}

// What a bar shows of a line and the tags it acts on, each read by the bar's documented grammar.
struct Reading
{
    QString shown;
    QStringList tags;
};

// polybar acts on every %{…} in a script's output. Newer releases read %% as a literal %, older
// ones do not, so %%{ is a tag to one of them.
Reading polybar(const QString &line)
{
    Reading reading;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // In "%%{A}" the first percent is followed by a percent and is shown; the second is
        // followed by a brace and opens a tag. This is the older releases' reading, the stricter
        // one.
        if (line.at(i) == QLatin1Char('%') && charAt(line, i + 1) == QLatin1Char('{')) {
            const qsizetype end = line.indexOf(QLatin1Char('}'), i);
            // An unclosed tag takes the rest of the line, as mid() with length -1 does. Otherwise
            // both braces count: in "%{A}x" end is 3 and the tag is 4 characters long.
            reading.tags.append(line.mid(i, end < 0 ? -1 : end - i + 1));
            i = end < 0 ? line.size() : end;
            continue;
        }
        reading.shown += line.at(i);
    }
    return reading;
}

// tmux expands a #() command's output as a format (## is #; #{…}, #(…) and the one-letter
// aliases such as #H are replaced), then draws the result (## is #; #[…] sets a style or a range).
Reading tmux(const QString &line)
{
    Reading reading;
    const QString aliases = QStringLiteral("DFHhIPSTW");
    // The second pass has to read this text and not the line: "##[fg=red]" holds no style at
    // first, but leaves the first pass as "#[fg=red]", which is one.
    QString expanded;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar next = charAt(line, i + 1);
        if (line.at(i) != QLatin1Char('#')) {
            expanded += line.at(i);
        } else if (next == QLatin1Char('#')) {
            expanded += QLatin1Char('#');
            ++i;
        } else if (next == QLatin1Char('{') || next == QLatin1Char('(') || aliases.contains(next)) {
            reading.tags.append(line.mid(i, 2));
            ++i;
        } else {
            expanded += QLatin1Char('#');
        }
    }
    for (qsizetype i = 0; i < expanded.size(); ++i) {
        const QChar next = charAt(expanded, i + 1);
        if (expanded.at(i) == QLatin1Char('#') && next == QLatin1Char('[')) {
            reading.tags.append(expanded.mid(i, 2));
            ++i;
            continue;
        }
        // Steps onto the second hash so that the pair shows as one: "####" in the line becomes
        // "##" after the first pass and "#" here.
        if (expanded.at(i) == QLatin1Char('#') && next == QLatin1Char('#'))
            ++i;
        reading.shown += expanded.at(i);
    }
    return reading;
}

// Pango markup, as i3bar reads a block with markup=pango and waybar reads its texts: elements
// are tags, entities become the characters they name, and text that does not parse is shown as
// an error, not as itself.
Reading pango(const QString &markup)
{
    Reading reading;
    // XML allows a single root element and no text outside it, so the fragment is wrapped; the
    // loop leaves the wrapper's own name out of the tags.
    const QString document = QStringLiteral("<markup>") + markup + QStringLiteral("</markup>");
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() != QLatin1String("markup"))
            reading.tags.append(reader.name().toString());
        else if (reader.isCharacters())
            reading.shown += reader.text();
    }
    // atEnd() is also true after an error, so broken markup ends the loop and is reported here as
    // a tag, which fails the test. A bare ampersand is such a case.
    if (reader.hasError())
        reading.tags.append(QStringLiteral("unreadable: ") + reader.errorString());
    return reading;
}

// i3blocks without markup shows the line as it is; a line break would start the short text.
Reading plain(const QString &line)
{
    return {line, line.contains(QLatin1Char('\n')) ? QStringList{QStringLiteral("line break")} : QStringList{}};
}

enum class Bar { i3blocks, i3blocksPango, polybar, tmux, waybar };

// Where a text from outside reaches the bar's line.
enum class Place { providerName, error, unconfiguredHeadline };

// Each place needs a state whose line shows that field, or the bar test could not find the text in
// it.
State carrying(Place place, const QString &text)
{
    State state = withIncidents(1);
    switch (place) {
    case Place::providerName:
        state.affected.first().name = text;
        break;
    case Place::error:
        // The incidents are dropped because a line with incidents names the providers and leaves
        // the error out.
        state = signedIn();
        state.error = text;
        break;
    case Place::unconfiguredHeadline:
        // Without an error text the unconfigured line has to fall back on the headline.
        state = State{};
        state.headline = text;
        break;
    }
    return state;
}

} // namespace

Q_DECLARE_METATYPE(Bar)
Q_DECLARE_METATYPE(Place)

class StatusBarTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // state is the input; the other columns are what face() must make of it. classes is compared
    // as a list, so its order counts too.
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
        QTest::newRow("not configured") << unconfigured << "!"
                                        << "not-configured" << QStringList{"not-configured"}
                                        << "Quorvane: App is missing config.json. Reinstall Quorvane."
                                        << "Quorvane\nApp is missing config.json. Reinstall Quorvane.";

        // The empty subline leaves no blank line in the tooltip: only the headline remains.
        State signedOut = signedIn();
        signedOut.signedIn = false;
        signedOut.headline = QStringLiteral("Sign in");
        signedOut.subline.clear();
        QTest::newRow("signed out") << signedOut << "–"
                                    << "signed-out" << QStringList{"signed-out"} << "Quorvane: signed out"
                                    << "Sign in";

        QTest::newRow("all clear") << signedIn() << "✓"
                                   << "ok" << QStringList{"ok"} << "Quorvane: no open incidents"
                                   << "All clear\nAcme · 12 providers";

        State failing = signedIn();
        failing.error = QStringLiteral("Couldn't reach the service.");
        QTest::newRow("error without incidents")
            << failing << "!"
            << "error" << QStringList{"error"} << "Quorvane: Couldn't reach the service."
            << "All clear\nAcme · 12 providers\nCouldn't reach the service.";

        QTest::newRow("incidents") << withIncidents(2) << "▲ 3"
                                   << "incidents" << QStringList{"incidents", "major"}
                                   << "Quorvane: 3 open (Major) · P1, P2"
                                   << "Incidents open\nAcme · 12 providers\nP1 · 1 open\nP2 · 2 open";

        // The line names three providers and counts the rest, 5 - 3 = 2, while the tooltip lists
        // all five.
        State many = withIncidents(5);
        many.subline.clear();
        QTest::newRow("more providers than the line names")
            << many << "▲ 15"
            << "incidents" << QStringList{"incidents", "major"} << "Quorvane: 15 open (Major) · P1, P2, P3, +2 more"
            << "Incidents open\nP1 · 1 open\nP2 · 2 open\nP3 · 3 open\nP4 · 4 open\nP5 · 5 open";

        // Incidents outrank the error: text, alt and line stay as they are, and the error adds
        // only a class and a tooltip line ahead of the providers.
        State stale = withIncidents(1);
        stale.error = QStringLiteral("Couldn't reach the service.");
        QTest::newRow("incidents kept beside an error")
            << stale << "▲ 1"
            << "incidents" << QStringList{"incidents", "major", "error"} << "Quorvane: 1 open (Major) · P1"
            << "Incidents open\nAcme · 12 providers\nCouldn't reach the service.\nP1 · 1 open";

        // The line feed and the escape character next to it become one space, the trailing return
        // and tab are trimmed, and the direction override goes without a trace; "[31m" stays as
        // ordinary text.
        State hostile = withIncidents(1);
        hostile.affected.first().name = QStringLiteral("Evil\n\x1b[31mCorp\r\t\u202e");
        QTest::newRow("outside names stay on their line")
            << hostile << "▲ 1"
            << "incidents" << QStringList{"incidents", "major"} << "Quorvane: 1 open (Major) · Evil [31mCorp"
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
        QTest::newRow("plain") << "Azure Front Door"
                               << "Azure Front Door";
        QTest::newRow("line breaks and tabs") << "a\nb\r\nc\td"
                                              << "a b c d";
        QTest::newRow("escape sequence") << "\x1b]0;title\x07x"
                                         << "]0;title x";
        QTest::newRow("C1 controls") << "a\u0085b\u009bc"
                                     << "a b c";
        // The literal is split because "\x7fb" would be read as one longer hex escape.
        QTest::newRow("delete") << "a\x7f"
                                   "b"
                                << "a b";
        QTest::newRow("direction override") << "abc\u202edef"
                                            << "abcdef";
        QTest::newRow("line separator") << "a\u2028b\u2029c"
                                        << "a b c";
        QTest::newRow("accents and symbols stay") << "Zürich ✓ 東京"
                                                  << "Zürich ✓ 東京";
        QTest::newRow("only controls") << "\n\t\r"
                                       << "";
    }

    void sanitised()
    {
        QFETCH(QString, text);
        QTEST(StatusBar::sanitised(text), "expected");
    }

    // Every text meets every bar, also those it is not aimed at: 5 bars, 3 places and 9 texts make
    // 135 rows, and a new text adds 15.
    void outsideTextsStayTextInEveryBar_data()
    {
        QTest::addColumn<Bar>("bar");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("hostile");
        const QList<std::pair<const char *, QString>> hostile = {
            {"polybar action", QStringLiteral("%{A1:touch ~/pwned:}Cloud%{A}")},
            {"polybar action behind a doubled percent", QStringLiteral("%%{A1:touch ~/pwned:}Cloud%%{A}")},
            {"tmux command", QStringLiteral("#(touch ~/pwned)")},
            {"tmux style and range", QStringLiteral("#[fg=red,range=user|x]Cloud#[norange]")},
            {"tmux doubled hash before a style", QStringLiteral("##[fg=red]Cloud")},
            {"tmux format and alias", QStringLiteral("#{pane_current_path} #H")},
            {"pango span", QStringLiteral("<span foreground=\"red\">Cloud</span>")},
            {"pango entity and bare ampersand", QStringLiteral("AT&amp;T & Co")},
            {"every bar at once", QStringLiteral("<b>%{A1:x:}#[fg=red]#(x)&lt;")},
        };
        const QList<std::pair<const char *, Bar>> bars = {{"i3blocks", Bar::i3blocks},
                                                          {"i3blocks with pango markup", Bar::i3blocksPango},
                                                          {"polybar", Bar::polybar},
                                                          {"tmux", Bar::tmux},
                                                          {"waybar", Bar::waybar}};
        const QList<std::pair<const char *, Place>> places = {
            {"provider name", Place::providerName}, {"error", Place::error}, {"headline", Place::unconfiguredHeadline}};
        for (const auto &[barName, bar] : bars)
            for (const auto &[placeName, place] : places)
                for (const auto &[name, text] : hostile)
                    QTest::addRow("%s, %s: %s", barName, placeName, name) << bar << place << text;
    }

    // Each bar's own reading of what Quorvane prints for it finds no tag and shows the text.
    void outsideTextsStayTextInEveryBar()
    {
        QFETCH(Bar, bar);
        QFETCH(Place, place);
        QFETCH(QString, hostile);
        const StatusBar::Face face = StatusBar::face(carrying(place, hostile));

        QList<std::pair<Reading, QString>> readings; // what the bar read, and what it should show
        switch (bar) {
        case Bar::i3blocks:
            readings = {{plain(face.line), face.line}};
            break;
        // This bar gets the same line as plain i3blocks, with no escaping, so the line may hold no
        // character that markup would read differently.
        case Bar::i3blocksPango:
            readings = {{pango(face.line), face.line}};
            break;
        case Bar::polybar:
            readings = {{polybar(face.line), face.line}};
            break;
        case Bar::tmux:
            readings = {{tmux(face.line), face.line}};
            break;
        // Here the texts are escaped for markup, so reading them must give back the face's own
        // unescaped text and tooltip.
        case Bar::waybar: {
            const QJsonObject object = StatusBar::waybar(face);
            readings = {{pango(object.value(QStringLiteral("text")).toString()), face.text},
                        {pango(object.value(QStringLiteral("tooltip")).toString()), face.tooltip}};
            break;
        }
        }
        for (const auto &[reading, expected] : readings) {
            QVERIFY2(reading.tags.isEmpty(), qPrintable(reading.tags.join(QStringLiteral(" | "))));
            QCOMPARE(reading.shown, expected);
        }
        // The text is still there to read, in look-alike characters where it had a bar's own.
        const QString shown = bar == Bar::waybar ? face.tooltip : face.line;
        // waybar's tooltip keeps the original characters, while the line has them replaced as
        // inert() does. The texts hold no control characters, which face() would have changed
        // before the comparison.
        QVERIFY2(shown.contains(bar == Bar::waybar ? hostile : StatusBar::inert(hostile)), qPrintable(shown));
    }

    // waybar renders its texts as markup: what comes from outside must not become markup.
    void waybarEscapesMarkup()
    {
        State state = withIncidents(1);
        state.affected.first().name = QStringLiteral("<b>A&B</b>");
        const QJsonObject object = StatusBar::waybar(StatusBar::face(state));
        // keys() comes sorted, so this pins the exact set of members whatever their order of
        // insertion.
        QCOMPARE(object.keys(), (QStringList{"alt", "class", "text", "tooltip"}));
        // Escaping has to happen once: a second pass would turn "&lt;" into "&amp;lt;". The
        // provider's line is the tooltip's last, hence endsWith().
        QVERIFY2(object.value(QStringLiteral("tooltip"))
                     .toString()
                     .endsWith(QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt; · 1 open")),
                 qPrintable(object.value(QStringLiteral("tooltip")).toString()));
        QCOMPARE(object.value(QStringLiteral("class")).toArray(), (QJsonArray{"incidents", "major"}));
        QCOMPARE(object.value(QStringLiteral("alt")).toString(), QStringLiteral("incidents"));
    }
};

QTEST_GUILESS_MAIN(StatusBarTest)
#include "tst_status_bar.moc"
