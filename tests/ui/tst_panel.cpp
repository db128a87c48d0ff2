// The drop-down panel as people meet it: the real window and QML over a store on fake
// platform seams, showing known states; texts, visibility and enabled states read from the
// items themselves, clicks and keys sent to the window.

#include "AutoConsentBrowser.h"
#include "DemoService.h"
#include "Documents.h"
#include "PanelFixture.h"
#include "ui/GearMenu.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMetaProperty>
#include <QQuickWindow>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <qcoro/qcorosignal.h>

// Opens the panel's window through PanelFixture and compares what its items show with expected
// texts, colours and visibility. Many slots come in pairs: the _data slot fills rows, often with
// whole PanelState values, and the test puts the row's state into fixture.state before open() and
// then looks items up by objectName. Tests that need the store's own reactions replace the model's
// source with PanelState::of(*fixture.store), so a click or a menu action comes back through the
// real store. Layout and data arrive over the event loop, so later states are awaited with QTRY
// macros. The types declared here travel through test data columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<MeResponse>)
Q_DECLARE_METATYPE(std::optional<Release>)
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(OpenItem)

namespace {

using namespace PanelStates;

// Lets data rows be written with plain literals. A row that needs an absent severity passes
// std::nullopt, which does not convert to const char *, so that call goes to the overload in
// PanelStates instead; an empty literal here gives a severity that is present but empty.
OpenItem item(const char *title, const char *severity)
{
    // The qualification is needed: inside this unnamed namespace the local overload hides the one
    // the using directive brings in, and a QString does not convert to const char *.
    return PanelStates::item(QString::fromUtf8(title), QString::fromUtf8(severity));
}

// A browser the user never finishes with: the sign-in waits until it is cancelled.
class PendingBrowser final : public QObject, public WebAuthSession
{
    Q_OBJECT

public:
    // A coroutine that ignores both arguments, counts the call and then suspends. The count is
    // raised before the suspension, so a test can wait for it to know that the sign-in has reached
    // the browser and is now pending.
    QCoro::Task<std::optional<QUrl>> start(QUrl, QString) override
    {
        ++started;
        // The signal comes from cancelAll() alone, so the sign-in stays open for as long as the
        // test needs, and it ends without a callback address, as when a user closes the browser.
        co_await qCoro(this, &PendingBrowser::cancelled);
        co_return std::nullopt;
    }
    // Resumes whatever start() calls are suspended at that moment; with none pending the signal
    // has no effect here.
    void cancelAll() override { Q_EMIT cancelled(); }

    // The number of sign-ins begun, not of those still open: cancelling does not lower it.
    int started = 0;

Q_SIGNALS:
    void cancelled();
};

// Reads the QML property by name and keeps the order of the items, so comparing the result with a
// list checks order and number as well as the words. An item without a text property adds an empty
// string rather than being left out.
QStringList texts(const QList<QQuickItem *> &items)
{
    QStringList result;
    for (const QQuickItem *item : items)
        result.append(item->property("text").toString());
    return result;
}

// Turns a colour name from a data row, such as "secondary", into the colour the theme holds right
// now. Rows can then name a role instead of fixing RGB values that depend on the palette. The name
// must be a property of Theme.
QColor themeColour(PanelFixture &fixture, const char *name)
{
    // Theme is a gadget and not a QObject, so the property is read through the address of a value;
    // this local gives it one. It is taken afresh at each call, so a colour read after a palette
    // change belongs to the new theme.
    const Theme theme = fixture.panel->model()->theme();
    const QMetaProperty colour = Theme::staticMetaObject.property(Theme::staticMetaObject.indexOfProperty(name));
    return colour.readOnGadget(&theme).value<QColor>();
}

// Clicks an item with the mouse as a user would, after waiting until it lies inside the window and
// has stopped moving. The checks in here return from click() itself, with the test already marked
// as failed. Calling it may run the event loop, so other pending work can finish meanwhile.
void click(PanelFixture &fixture, QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(PanelFixture::shows(item));
    // The window follows the content's height a moment later.
    QTRY_VERIFY(item->mapToScene(QPointF(0, item->height())).y() <= fixture.panel->window()->height());
    // A section that has just appeared is laid out at the next polish: click only once the
    // item's place has held still for a poll, or the click may land where it was before.
    QPoint centre(-1, -1);
    // The lambda remembers the last place between polls. An item centred at (200, 90) is compared
    // with (-1, -1) first, which answers false and stores (200, 90); the next poll finds the same
    // point and answers true. An item still moving keeps storing new points, and the wait goes on.
    QTRY_VERIFY([&] {
        const QPoint now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        const bool settled = now == centre;
        centre = now;
        return settled;
    }());
    // Moving there first, as a hand would, lets the tooltip of the last control go.
    QTest::mouseMove(fixture.panel->window(), centre);
    // The centre is in scene coordinates, which are the window's own as well, so it needs no
    // further mapping.
    QTest::mouseClick(fixture.panel->window(), Qt::LeftButton, {}, centre);
}

// Clicks the providers toggle and waits for the grid's animation to end.
void toggleGrid(PanelFixture &fixture)
{
    // Read before the click, because the click flips showAll. Taken afterwards it would choose the
    // wrong end to wait for: the grid full grown while it is closing, or hidden while it is
    // opening.
    const bool opening = !fixture.panel->model()->showAll();
    click(fixture, fixture.item(QStringLiteral("providersToggle")));
    // The two directions end differently. Opening is over once the grid has its full height, so
    // cells can be measured and clicked after this; closing is over once the grid is no longer
    // visible.
    QTRY_VERIFY(opening ? fixture.gridGrown() : !fixture.item(QStringLiteral("providerGrid"))->isVisible());
}

// The visible lines of the gear menu as "text|enabled|checked", separators as "-".
QStringList menuLines(const QMenu *menu)
{
    // Gives lines such as "Notify when resolved|on|checked" or "Version 1.4.2|off". A submenu
    // appears as the one line of its own action; its entries take a second call with the submenu
    // itself.
    QStringList lines;
    for (const QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        // Tested before the text is used, since a separator is an action too and would otherwise
        // come out as an ordinary line with "|on" or "|off".
        if (action->isSeparator()) {
            lines.append(QStringLiteral("-"));
            continue;
        }
        lines.append(action->text() + (action->isEnabled() ? QStringLiteral("|on") : QStringLiteral("|off"))
                     + (action->isChecked() ? QStringLiteral("|checked") : QString()));
    }
    return lines;
}

// The first item of that name inside `root`.
QQuickItem *descendant(QQuickItem *root, const QString &objectName)
{
    // A null root gives null, so the result of an item lookup can be passed in directly and the
    // caller needs a single check at the end. The root's own name is not compared, only the names
    // below it.
    if (!root)
        return nullptr;
    // Walks the visual tree (childItems) rather than QObject children, so parts of a control are
    // found by where they are drawn, whoever owns them. A child's whole subtree is searched before
    // its next sibling.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = descendant(child, objectName))
            return found;
    }
    return nullptr;
}

// The difference in lightness, enough to tell a dimmed text from a plain one.
int contrast(const QColor &a, const QColor &b)
{
    // Uses HSL lightness from 0 to 255 and ignores hue: a red and a blue of equal lightness give
    // 0. The order of the two arguments does not matter.
    return std::abs(a.lightness() - b.lightness());
}

// Finds an action by objectName, in submenus too, because findChild searches recursively; null
// means there is none. It is looked up again at each use instead of being kept, since the set of
// actions changes with the state: after a sign-out the test below expects "signOut" to be gone,
// and a kept pointer could dangle.
QAction *menuAction(PanelFixture &fixture, const QString &id)
{
    return fixture.panel->gearMenu()->menu()->findChild<QAction *>(id);
}

} // namespace

// Has no fields: a slot that needs a window builds its own PanelFixture, so states do not leak
// from one test to the next. What the slots do share is the application itself, with its clipboard
// and palette. QtTest pairs a slot with its rows by name: header() runs once for each row of
// header_data().
class TestPanel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a new user does: sign in from the panel at the demo service, then watch an
    // incident open and resolve and a newer release turn up.
    void signInAndWatchIncidents()
    {
        // Declared before the fixture because the fixture takes its configuration from it, and so
        // that it is destroyed after the fixture: the store never outlives the service it talks
        // to.
        DemoService demo;
        PanelFixture fixture(demo.configJson(), std::make_shared<AutoConsentBrowser>());
        // Makes the panel show the live store instead of fixture.state. Without this the sign-in
        // and the refreshes below would change the store while the window kept showing a fixed
        // state.
        fixture.panel->model()->setSource([&fixture] { return PanelState::of(*fixture.store); });
        QVERIFY(fixture.open());
        QCOMPARE(fixture.text(QStringLiteral("headline")), QStringLiteral("Quorvane"));

        click(fixture, fixture.item(QStringLiteral("signInButton")));
        // The headline ends like this only when both the sign-in and the first status answer have
        // arrived, so the wait is longer than the five seconds QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(
            fixture.text(QStringLiteral("headline")).endsWith(QLatin1String("providers operational")), 15000);
        QVERIFY(fixture.shows(QStringLiteral("noIncidents")));
        // The button is disabled while the store is busy, so its being enabled tells that the
        // first fetch has ended. A click sent earlier would hit a disabled button and do nothing.
        QTRY_VERIFY(fixture.item(QStringLiteral("refreshButton"))->isEnabled());
        QVERIFY(menuAction(fixture, QStringLiteral("signedInAs"))->text().startsWith(QLatin1String("Signed in as ")));

        const QJsonObject outage{{QStringLiteral("title"), QStringLiteral("Portal sign-in failures")},
                                 {QStringLiteral("severity"), QStringLiteral("major")}};
        // Replaces the status document at the service; 200 is the answer that it was accepted. The
        // panel learns of it at the next refresh, which the test starts itself.
        QCOMPARE(demo.control(QStringLiteral("status"),
                              Documents::status({Documents::provider("aws", "operational", {}, "AWS"),
                                                 Documents::provider("azure", "incident", {outage}, "Azure")})),
                 200);
        click(fixture, fixture.item(QStringLiteral("refreshButton")));
        // AWS is operational and gets no card, so the list holds Azure alone. Once the card is
        // there the headline and the pill are read without waiting, as they come from the same
        // status.
        QTRY_COMPARE(texts(fixture.items(QStringLiteral("cardName"))), QStringList{"Azure"});
        QCOMPARE(fixture.text(QStringLiteral("headline")), QStringLiteral("1 of 2 providers reporting incidents"));
        QCOMPARE(texts(fixture.items(QStringLiteral("severityPill"))), QStringList{"MAJOR"});

        QCOMPARE(demo.control(QStringLiteral("status"),
                              Documents::status({Documents::provider("aws", "operational", {}, "AWS"),
                                                 Documents::provider("azure", "operational", {}, "Azure")})),
                 200);
        // Cards may already show the outage while the store is still busy with that refresh.
        // Waiting for the button keeps the second click from being lost.
        QTRY_VERIFY(fixture.item(QStringLiteral("refreshButton"))->isEnabled());
        click(fixture, fixture.item(QStringLiteral("refreshButton")));
        QTRY_VERIFY(fixture.shows(QStringLiteral("noIncidents")));
        QVERIFY(fixture.items(QStringLiteral("cardName")).isEmpty());
        QCOMPARE(fixture.text(QStringLiteral("headline")), QStringLiteral("All 2 providers operational"));

        // The version is far above the app's own, so the check has something to offer. The test
        // ends at the offer and does not press the install button.
        const QJsonObject release{{QStringLiteral("version"), QStringLiteral("99.0")},
                                  {QStringLiteral("sha256"), QStringLiteral("00")},
                                  {QStringLiteral("url"), QStringLiteral("https://example/q.tgz")},
                                  {QStringLiteral("notes"), QStringLiteral("Faster panel.")}};
        QCOMPARE(demo.control(QStringLiteral("downloads"), QJsonObject{{QStringLiteral("linux"), release}}), 200);
        // Triggers the action directly, with the menu closed: the menu's look and opening have
        // their own test.
        menuAction(fixture, QStringLiteral("checkForUpdates"))->trigger();
        QTRY_COMPARE(fixture.text(QStringLiteral("releaseTitle")), QStringLiteral("Version 99.0 is available"));
        QCOMPARE(fixture.text(QStringLiteral("releaseNotes")), QStringLiteral("Faster panel."));
    }

    // One row for each look of the header. The middle column names the one section expected below
    // the header, and colour is the name of a Theme property that the test resolves through
    // themeColour().
    void header_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("subline");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("spinner");

        QTest::newRow("signed out") << signedOut() << "signInPanel"
                                    << "Quorvane"
                                    << "Sign in to see live cloud status"
                                    << "secondary"
                                    << "icloud.slash" << false;
        PanelState missingConfiguration = unconfigured();
        missingConfiguration.error = QStringLiteral("App is missing config.json. Reinstall Quorvane.");
        QTest::newRow("configuration missing") << missingConfiguration << "configurationMessage"
                                               << "Quorvane"
                                               << "Sign in to see live cloud status"
                                               << "secondary"
                                               << "icloud.slash" << false;
        QTest::newRow("loading") << loading() << "signedInContent"
                                 << "Loading…"
                                 << "Loading your status…"
                                 << "secondary"
                                 << "icloud.slash" << true;
        QTest::newRow("all operational") << allOperational() << "signedInContent"
                                         << "All 10 providers operational"
                                         << "Contoso · Checked 10 min. ago · 0 open incidents"
                                         << "green"
                                         << "checkmark.icloud" << false;
        // Two of the ten providers have an unreachable feed and none has an incident, so the
        // headline speaks of two feeds rather than of all operational. Dropping the account
        // document takes "Contoso · " off the start of the subline.
        PanelState feedsDown = allOperational();
        feedsDown.status->providers[2].state = QStringLiteral("feed_down");
        feedsDown.status->providers[5].state = QStringLiteral("feed_down");
        feedsDown.me.reset();
        QTest::newRow("feeds down, no account document") << feedsDown << "signedInContent"
                                                         << "Operational · 2 feed(s) unreachable"
                                                         << "Checked 10 min. ago · 0 open incidents"
                                                         << "orange"
                                                         << "icloud.slash" << false;
        QTest::newRow("incidents") << incidents() << "signedInContent"
                                   << "3 of 9 providers reporting incidents"
                                   << "Contoso · Checked 10 min. ago · 21 open incidents"
                                   << "red"
                                   << "xmark.icloud.fill" << false;
        // One provider in the incident state with a single info item: the headline counts the
        // provider (1 of 10) and the subline the item, in the singular. The lowest severity must
        // neither colour the header red or orange nor leave it green.
        PanelState oneInfo = allOperational();
        oneInfo.status->providers[0].state = QStringLiteral("incident");
        oneInfo.status->providers[0].open = {item(QStringLiteral("Maintenance"), QStringLiteral("info"))};
        QTest::newRow("one info incident: secondary, not green") << oneInfo << "signedInContent"
                                                                 << "1 of 10 providers reporting incidents"
                                                                 << "Contoso · Checked 10 min. ago · 1 open incident"
                                                                 << "secondary"
                                                                 << "exclamationmark.icloud" << false;
    }
    // The state goes in before open(), so the first thing the window shows is the row's state and
    // the texts can be compared without waiting.
    void header()
    {
        QFETCH(PanelState, state);
        QFETCH(QString, middle);
        QFETCH(QString, headline);
        QFETCH(QString, subline);
        QFETCH(QString, colour);
        QFETCH(QString, symbol);
        QFETCH(bool, spinner);

        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());

        QCOMPARE(fixture.text(QStringLiteral("headline")), headline);
        QCOMPARE(fixture.text(QStringLiteral("subline")), subline);
        const QQuickItem *headerSymbol = fixture.item(QStringLiteral("headerSymbol"));
        QCOMPARE(headerSymbol->property("name").toString(), symbol);
        QCOMPARE(headerSymbol->property("tint").value<QColor>(), themeColour(fixture, qPrintable(colour)));
        QCOMPARE(fixture.shows(QStringLiteral("busyIndicator")), spinner);
        // Checks all three sections and not just the expected one. For a signed-out row
        // signInPanel must be visible and the other two hidden, so two sections showing together
        // would fail.
        for (const QString &section : {QStringLiteral("configurationMessage"), QStringLiteral("signInPanel"),
                                       QStringLiteral("signedInContent")}) {
            QCOMPARE(fixture.shows(section), section == middle);
        }
    }

    // Without a status the section stays empty: having no data must not look like good news, so
    // the row for loading() expects the seal to be absent too.
    void incidentsSection_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<QStringList>("cardNames");
        QTest::addColumn<bool>("noIncidents");

        QTest::newRow("status absent: neither row nor cards") << loading() << QStringList() << false;
        QTest::newRow("nothing open: the green seal only") << allOperational() << QStringList() << true;
        QTest::newRow("worst first, then most items")
            << incidents() << QStringList{"AWS", "Azure", "Cloudflare"} << false;
    }
    // The names are compared as a list, which checks the sorting of the cards together with their
    // number. For the rows without cards the empty list also proves that no card is visible.
    void incidentsSection()
    {
        QFETCH(PanelState, state);
        QFETCH(QStringList, cardNames);
        QFETCH(bool, noIncidents);

        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        QCOMPARE(fixture.shows(QStringLiteral("noIncidents")), noIncidents);
        QCOMPARE(texts(fixture.items(QStringLiteral("cardName"))), cardNames);
    }

    // The rows pin down what a card shows: at most four items, sorted by severity, and a link for
    // the rest. "<hidden>" is what the fixture's text() gives for an item that is not showing, so
    // it stands for a card without the link.
    void card_data()
    {
        QTest::addColumn<QList<OpenItem>>("open");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("more");

        QList<OpenItem> four;
        QList<OpenItem> five;
        QList<OpenItem> twelve;
        // Builds three lists in one pass: items 1 to 4, 1 to 5 and 1 to 12. Four is the most a
        // card lists, so the first has no link, the second leaves 5 - 4 = 1 over and the third 12
        // - 4 = 8.
        for (int index = 1; index <= 12; ++index) {
            const OpenItem open = item(QStringLiteral("Item %1").arg(index), QStringLiteral("major"));
            if (index <= 4)
                four.append(open);
            if (index <= 5)
                five.append(open);
            twelve.append(open);
        }
        const QStringList majors(4, QStringLiteral("MAJOR"));
        const QStringList firstFour{"Item 1", "Item 2", "Item 3", "Item 4"};
        QTest::newRow("4 items: no link") << four << "4 open"
                                          << "orange" << majors << firstFour << "<hidden>";
        QTest::newRow("5 items") << five << "5 open"
                                 << "orange" << majors << firstFour << "+1 more in the portal";
        QTest::newRow("12 items") << twelve << "12 open"
                                  << "orange" << majors << firstFour << "+8 more in the portal";
        // The criticals b and f come first, in the order given, then the major d, then a as the
        // earlier of the two minors. That makes four rows; c and e are left for the link, hence
        // "+2 more". An unstable sort could swap b and f or show c in place of a.
        QTest::newRow("most severe first, stable")
            << QList<OpenItem>{item("a", "minor"), item("b", "critical"), item("c", "minor"),
                               item("d", "major"), item("e", "info"),     item("f", "critical")}
            << "6 open"
            << "red" << QStringList{"CRITICAL", "CRITICAL", "MAJOR", "MINOR"} << QStringList{"b", "f", "d", "a"}
            << "+2 more in the portal";
        // "MAJOR" and "Critical" are recognised whatever their letter case. An unknown word, an
        // absent severity and an empty one all count as minor and keep their order, so "unknown"
        // and "none" take the last two places and "empty" is the one left over.
        QTest::newRow("letter case and unknown texts")
            << QList<OpenItem>{item("unknown", "severe"), item("none", std::nullopt), item("empty", ""),
                               item("capital", "MAJOR"), item("first capital", "Critical")}
            << "5 open"
            << "red" << QStringList{"CRITICAL", "MAJOR", "MINOR", "MINOR"}
            << QStringList{"first capital", "capital", "unknown", "none"} << "+1 more in the portal";
        // A provider can report an incident without listing any item. It still gets its card, with
        // "0 open" and the neutral colour, as there is no severity to take one from.
        QTest::newRow("incident state with nothing open")
            << QList<OpenItem>() << "0 open"
            << "secondary" << QStringList() << QStringList() << "<hidden>";
    }
    // Uses three providers with the incident on the middle one, so a card that appeared for a
    // neighbour would show up in the name list.
    void card()
    {
        QFETCH(QList<OpenItem>, open);
        QFETCH(QString, count);
        QFETCH(QString, colour);
        QFETCH(QStringList, pills);
        QFETCH(QStringList, titles);
        QFETCH(QString, more);

        PanelFixture fixture;
        fixture.state = allOperational(3);
        fixture.state.status->providers[1].state = QStringLiteral("incident");
        fixture.state.status->providers[1].open = open;
        QVERIFY(fixture.open());

        QCOMPARE(texts(fixture.items(QStringLiteral("cardName"))), QStringList{"Azure"});
        QCOMPARE(fixture.text(QStringLiteral("cardCount")), count);
        // The count and the stripe share one colour, which is that of the most severe item: in the
        // rows above a critical item gives red, major ones orange.
        const QColor severity = themeColour(fixture, qPrintable(colour));
        QCOMPARE(fixture.item(QStringLiteral("cardCount"))->property("color").value<QColor>(), severity);
        QCOMPARE(fixture.item(QStringLiteral("stripe"))->property("color").value<QColor>(), severity);
        QCOMPARE(texts(fixture.items(QStringLiteral("severityPill"))), pills);
        QCOMPARE(texts(fixture.items(QStringLiteral("itemTitle"))), titles);
        QCOMPARE(fixture.text(QStringLiteral("moreLink")), more);
        // The rows name their severity in words for assistive technology too.
        const QList<QQuickItem *> rows = fixture.items(QStringLiteral("itemRow"));
        // Pairs the rows with the expected titles and pills by index, so there must not be more
        // rows than titles. The label of a row begins, for example, with "MAJOR:", so the severity
        // does not depend on colour alone.
        for (int index = 0; index < rows.size(); ++index) {
            QCOMPARE(rows[index]->property("toolTip").toString(), titles[index]);
            QVERIFY(rows[index]->property("text").toString().startsWith(pills[index] + QLatin1Char(':')));
        }
    }

    // Shows which address a click on an item opens: the item's page, failing that the provider's,
    // failing that none. An empty list of addresses expects the click to have no effect.
    void rowClicks_data()
    {
        QTest::addColumn<std::optional<QString>>("itemURL");
        QTest::addColumn<std::optional<QString>>("page");
        QTest::addColumn<QList<QUrl>>("opened");
        const QString itemPage = QStringLiteral("https://status.example/i/1");
        const QString providerPage = QStringLiteral("https://status.example/azure");
        // The values are wrapped in std::optional so that their type matches the column exactly;
        // QtTest does not convert a plain QString to the column's type.
        QTest::newRow("the item's own page")
            << std::optional(itemPage) << std::optional(providerPage) << QList<QUrl>{QUrl(itemPage)};
        QTest::newRow("no item page: the provider's")
            << std::optional<QString>() << std::optional(providerPage) << QList<QUrl>{QUrl(providerPage)};
        QTest::newRow("neither: nothing opens")
            << std::optional<QString>() << std::optional<QString>() << QList<QUrl>();
    }
    // The fake workspace records addresses instead of opening a browser. The whole list is
    // compared, so an address opened twice would fail as well.
    void rowClicks()
    {
        QFETCH(std::optional<QString>, itemURL);
        QFETCH(std::optional<QString>, page);
        QFETCH(QList<QUrl>, opened);

        PanelFixture fixture;
        fixture.state = allOperational(3);
        // A reference into fixture.state: the edits below have to land there before open(). With a
        // copy the panel would show three operational providers and no row to click.
        Provider &azure = fixture.state.status->providers[1];
        azure.state = QStringLiteral("incident");
        azure.page = page;
        azure.open = {item(QStringLiteral("Portal sign-in failures"), QStringLiteral("major"), itemURL)};
        QVERIFY(fixture.open());

        click(fixture, fixture.item(QStringLiteral("itemRow")));
        QCOMPARE(fixture.fake.workspace->opened, opened);
    }

    // Three controls in different parts of the panel that lead to the same portal page. Each needs
    // a state in which it is visible, as click() fails on a hidden item.
    void portalActions_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<QString>("control");
        // Built by a lambda that is called at once, so the finished state can be const. Five items
        // are one more than a card lists, which is the smallest number that brings up the link.
        const PanelState fiveItems = [] {
            PanelState state = allOperational(3);
            state.status->providers[0].state = QStringLiteral("incident");
            state.status->providers[0].open = QList<OpenItem>(5, item(QStringLiteral("x"), QStringLiteral("major")));
            return state;
        }();
        QTest::newRow("more in the portal") << fiveItems << "moreLink";
        QTest::newRow("finish setup") << errorWithNudge() << "finishSetupButton";
        QTest::newRow("footer") << allOperational() << "portalButton";
    }
    // The expected address is the host of the fixture's default configuration followed by
    // /api/portal. It is recorded by the fake workspace and never requested here.
    void portalActions()
    {
        QFETCH(PanelState, state);
        QFETCH(QString, control);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        click(fixture, fixture.item(control));
        QCOMPARE(fixture.fake.workspace->opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/api/portal"))});
    }

    // The banner depends on the error alone and the nudge on the account: it shows when the
    // account has no alert channel. An absent account document says nothing about channels, so it
    // must not bring up the nudge.
    void banners_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<MeResponse>>("me");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("nudge");
        const QString failure = QStringLiteral("Service unavailable");
        QTest::newRow("error and no alert channel: banner above nudge")
            << std::optional(failure) << std::optional(account("Contoso", false)) << true << true;
        QTest::newRow("alert channels set up: no nudge")
            << std::optional<QString>() << std::optional(account("Contoso", true)) << false << false;
        QTest::newRow("no account document: no nudge")
            << std::optional(failure) << std::optional<MeResponse>() << true << false;
    }
    void banners()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<MeResponse>, me);
        QFETCH(bool, banner);
        QFETCH(bool, nudge);

        PanelFixture fixture;
        fixture.state = allOperational();
        fixture.state.error = error;
        fixture.state.me = me;
        QVERIFY(fixture.open());

        QCOMPARE(fixture.shows(QStringLiteral("errorBanner")), banner);
        QCOMPARE(fixture.shows(QStringLiteral("setupNudge")), nudge);
        // The error may be read only where a banner is expected: the row without one holds an
        // empty optional, which must not be dereferenced.
        if (banner)
            QCOMPARE(fixture.text(QStringLiteral("errorText")), *error);
        // The banner is the first thing in the scroll area, the nudge after it, the rest below.
        const qreal seal = fixture.item(QStringLiteral("noIncidents"))->mapToScene(QPointF()).y();
        // The order can be checked only when both are showing, as in the first row. Scene
        // coordinates grow downwards, so a smaller y is higher up; the green seal stands for the
        // content below, since the state has no incidents.
        if (banner && nudge) {
            const qreal bannerTop = fixture.item(QStringLiteral("errorBanner"))->mapToScene(QPointF()).y();
            const qreal nudgeTop = fixture.item(QStringLiteral("setupNudge"))->mapToScene(QPointF()).y();
            QVERIFY(bannerTop < nudgeTop);
            QVERIFY(nudgeTop < seal);
        }
    }

    // Follows a sign-in that the user gives up: an earlier error is shown, the button replaces it
    // with the waiting note, and cancelling brings the panel back.
    void signInPanel()
    {
        // Kept as a PendingBrowser pointer as well as being handed to the fixture, so the test can
        // read its count of started sign-ins.
        auto browser = std::make_shared<PendingBrowser>();
        PanelFixture fixture(PanelFixture::defaultConfig(), browser);
        // This fixture shows fixture.state and not the store's state, so the error is put in and
        // taken out by hand, while the sign-in itself runs in the store.
        fixture.state.error = QStringLiteral("Sign-in failed: AADSTS50020");
        QVERIFY(fixture.open());
        QCOMPARE(fixture.text(QStringLiteral("signInError")), QStringLiteral("Sign-in failed: AADSTS50020"));
        QCOMPARE(fixture.item(QStringLiteral("signInError"))->property("color").value<QColor>(),
                 themeColour(fixture, "red"));
        QVERIFY(!fixture.shows(QStringLiteral("signInWaiting")));

        // The store clears its error when a sign-in starts; the panel waits for the browser.
        fixture.state.error.reset();
        click(fixture, fixture.item(QStringLiteral("signInButton")));
        QTRY_COMPARE(browser->started, 1);
        QTRY_VERIFY(fixture.shows(QStringLiteral("signInWaiting")));
        QVERIFY(!fixture.shows(QStringLiteral("signInError")));
        // The button stays usable during the wait, so a user who has lost the browser window is
        // not stuck with a disabled one.
        QVERIFY(fixture.item(QStringLiteral("signInButton"))->isEnabled());

        click(fixture, fixture.item(QStringLiteral("cancelSignInButton")));
        QTRY_VERIFY(!fixture.shows(QStringLiteral("signInWaiting")));
        // Giving up is the user's choice and not a failure: it leaves neither an error nor a
        // session in the store.
        QVERIFY(!fixture.store->error());
        QVERIFY(!fixture.store->signedIn());
    }

    // Takes the provider grid from closed to open and back, and checks order, layout, tooltips,
    // dots and the click on a cell. The five providers each bring a different state, and their
    // names are chosen to show the sorting.
    void grid()
    {
        PanelFixture fixture;
        // Starts from a state without providers, so the grid holds exactly the ones listed below,
        // given in an order that is not the expected one.
        fixture.state = allOperational(0);
        Provider azure =
            provider(QStringLiteral("azure"), QStringLiteral("incident"),
                     {item(QStringLiteral("a"), QStringLiteral("critical")), item(QStringLiteral("b"), {})});
        Provider aws = provider(QStringLiteral("AWS"), QStringLiteral("feed_down"));
        aws.lastError = QStringLiteral("Feed answered HTTP 503");
        Provider cloudflare = provider(QStringLiteral("Cloudflare"), QStringLiteral("operational"));
        Provider other = provider(QStringLiteral("Zscaler"), QStringLiteral("maintenance"));
        Provider disabled = provider(QStringLiteral("Akamai"), QStringLiteral("disabled"));
        fixture.state.status->providers = {azure, aws, cloudflare, other, disabled};
        QVERIFY(fixture.open());

        const QQuickItem *chevron = fixture.item(QStringLiteral("chevron"));
        QCOMPARE(chevron->property("name").toString(), QStringLiteral("chevron.right"));
        // Before the grid is opened the cells do not exist at all, which is stricter than being
        // hidden. The same is checked again after closing it.
        QVERIFY(fixture.all(QStringLiteral("cell-aws")).isEmpty());

        toggleGrid(fixture);
        QCOMPARE(chevron->property("name").toString(), QStringLiteral("chevron.down"));
        QStringList names;
        QStringList tips;
        QList<QColor> dots;
        // The keys are listed in the order the grid should have, so names, tips and dots line up
        // by index with the expected lists below.
        for (const QString &key : {QStringLiteral("aws"), QStringLiteral("cloudflare"), QStringLiteral("zscaler"),
                                   QStringLiteral("azure")}) {
            QQuickItem *cell = fixture.item(QStringLiteral("cell-") + key);
            QVERIFY2(cell, qPrintable(key));
            names.append(cell->property("text").toString());
            tips.append(cell->property("toolTip").toString());
            // A cell without a dot adds an invalid colour, so the comparison below fails with a
            // clear difference instead of the test crashing on an empty list.
            const QList<QQuickItem *> dot = cell->findChildren<QQuickItem *>(QStringLiteral("dot"));
            dots.append(dot.isEmpty() ? QColor() : dot.first()->property("color").value<QColor>());
        }
        // Plain string order: upper-case initials first; a disabled provider is not monitored.
        QCOMPARE(texts(fixture.items(QStringLiteral("cell-aws")) + fixture.items(QStringLiteral("cell-cloudflare"))
                       + fixture.items(QStringLiteral("cell-zscaler")) + fixture.items(QStringLiteral("cell-azure"))),
                 names);
        // "azure" comes last although it starts with an a: in plain string order the upper-case
        // letters A, C and Z sort before every lower-case one.
        QCOMPARE(names, (QStringList{"AWS", "Cloudflare", "Zscaler", "azure"}));
        QVERIFY(fixture.all(QStringLiteral("cell-akamai")).isEmpty());
        // Returns the whole scene position despite its name, which is why the callers go on to ask
        // for .x() or .y().
        const auto y = [&](const char *key) {
            return fixture.item(QStringLiteral("cell-") + QLatin1String(key))->mapToScene(QPointF());
        };
        // Two columns, filled row by row.
        QCOMPARE(y("aws").y(), y("cloudflare").y());
        QVERIFY(y("aws").x() < y("cloudflare").x());
        QCOMPARE(y("zscaler").y(), y("azure").y());
        QVERIFY(y("aws").y() < y("zscaler").y());
        // A feed that is down explains itself with its last error, and an incident gives its
        // number of open items. The state "maintenance" has no wording of its own: its cell says
        // "Operational", but its dot has the neutral colour instead of green.
        QCOMPARE(tips, (QStringList{"Feed answered HTTP 503", "Operational", "Operational", "2 open"}));
        QCOMPARE(dots,
                 (QList<QColor>{themeColour(fixture, "orange"), themeColour(fixture, "green"),
                                themeColour(fixture, "secondary"), themeColour(fixture, "red")}));

        click(fixture, fixture.item(QStringLiteral("cell-cloudflare")));
        QCOMPARE(fixture.fake.workspace->opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://status.example/cloudflare"))});

        toggleGrid(fixture);
        QCOMPARE(chevron->property("name").toString(), QStringLiteral("chevron.right"));
        QVERIFY(fixture.all(QStringLiteral("cell-aws")).isEmpty());
    }

    // Titles, names, errors and release notes come from outside: markup in them is shown as the
    // characters it is, and an image in it is never fetched.
    void outsideTextsStayText_data()
    {
        // The first column picks the state to fill with markup and the second names the labels
        // that must then show it. Three rows are needed because the sign-in error and the update
        // failure do not appear together with the signed-in content and the release row.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("labels");

        QTest::newRow("incident, provider, organisation, banner, release notes")
            << "content" << QStringList{"cardName", "itemTitle", "errorText", "releaseNotes", "subline"};
        QTest::newRow("sign-in error") << "signIn" << QStringList{"signInError"};
        QTest::newRow("update failure") << "failure" << QStringList{"failureText"};
    }
    void outsideTextsStayText()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, labels);

        // Counts the connections that image requests to a server make.
        const auto watch = [](QTcpServer &server, int &fetches) {
            // Listens on a port picked by the system, so tests running side by side do not
            // collide; markupFor() reads the port back from the server.
            QVERIFY(server.listen(QHostAddress::LocalHost));
            connect(&server, &QTcpServer::newConnection, &server, [&server, &fetches] {
                // Takes and closes each waiting connection without answering. The attempt to
                // connect is all that counts, and the checks ask only whether there were none or
                // some.
                while (QTcpSocket *socket = server.nextPendingConnection())
                    socket->close();
                ++fetches;
            });
        };
        // The server must already be listening, because its port is written into the markup. %1
        // stands twice in the text and one arg() call fills both places.
        const auto markupFor = [](const QTcpServer &server) {
            return QStringLiteral("<h1>HUGE</h1><a href=\"http://127.0.0.1:%1/link\">click</a>"
                                  "<img src=\"http://127.0.0.1:%1/title.png\">")
                .arg(server.serverPort());
        };

        // The detector works: such markup drawn as rich text does reach its server.
        QTcpServer controlServer;
        int controlFetches = 0;
        watch(controlServer, controlFetches);
        QQmlEngine engine;
        QQmlComponent rich(&engine);
        rich.setData("import QtQuick\nText { textFormat: Text.RichText }", QUrl());
        // Declared after the engine, so it is destroyed before it, as an object made by a QML
        // engine should be.
        std::unique_ptr<QObject> control(rich.create());
        QVERIFY(control);
        control->setProperty("text", markupFor(controlServer));
        QTRY_VERIFY(controlFetches > 0);

        // A second server with its own port and counter: the fetches the control provokes on
        // purpose cannot be mistaken for fetches by the panel.
        QTcpServer server;
        int fetches = 0;
        watch(server, fetches);
        const QString markup = markupFor(server);

        PanelFixture fixture;
        // Puts the markup into every outside text this view has: the name and the title of an
        // incident, the error, the organisation, which is part of the subline, and the release
        // notes.
        if (where == QLatin1String("content")) {
            fixture.state = incidents();
            fixture.state.status->providers[0].name = markup;
            fixture.state.status->providers[0].state = QStringLiteral("incident");
            // The characters qPrintable() points to live until the end of this statement, and
            // item() has made a QString of them by then.
            fixture.state.status->providers[0].open = {item(qPrintable(markup), "critical")};
            fixture.state.error = markup;
            fixture.state.me = account(markup, true);
            fixture.state.available = release(markup);
        } else if (where == QLatin1String("signIn")) {
            fixture.state.error = markup;
        } else {
            fixture.state = updateFailed();
            fixture.state.phase.message = markup;
        }
        QVERIFY(fixture.open());

        for (const QString &label : labels) {
            const QList<QQuickItem *> found = fixture.items(label);
            // Searches for one label that contains the markup instead of comparing them all. The
            // other cards keep their ordinary names, and the subline has the organisation's name
            // in front of further text.
            const auto withMarkup = std::find_if(found.cbegin(), found.cend(), [&](const QQuickItem *item) {
                return item->property("text").toString().contains(markup);
            });
            QVERIFY2(withMarkup != found.cend(), qPrintable(label));
            // Plain text has to be set explicitly: a QML Text decides by itself whether its
            // content looks like markup unless it is told a format, and would then draw the tags
            // as formatting and load the image.
            QCOMPARE((*withMarkup)->property("textFormat").toInt(), int(Qt::PlainText));
        }
        if (where == QLatin1String("content")) {
            // The row's tooltip repeats the title.
            const QList<QQuickItem *> rows = fixture.items(QStringLiteral("itemRow"));
            const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const QQuickItem *each) {
                return each->property("toolTip").toString() == markup;
            });
            QVERIFY(found != rows.cend());
            const QQuickItem *row = *found;
            // The tooltip is looked up among the row's QObject children, since a popup is not part
            // of the item tree below its parent.
            QObject *tip = row->findChild<QObject *>(QStringLiteral("toolTip"));
            QVERIFY(tip);
            // Shown by setting the property instead of hovering, which spares the test the
            // tooltip's delay and the position of the mouse.
            tip->setProperty("visible", true);
            const auto *tipText = tip->property("contentItem").value<QQuickItem *>();
            QTRY_VERIFY(tipText && PanelFixture::shows(tipText));
            QCOMPARE(tipText->property("text").toString(), markup);
            QCOMPARE(tipText->property("textFormat").toInt(), int(Qt::PlainText));
        }
        // A count of zero means something only after the event loop has had its turn: a connection
        // already made would still be waiting to be delivered to the counter.
        fixture.settle();
        QCoreApplication::processEvents();
        QCOMPARE(fetches, 0);
    }

    // A grid of 80 providers must not build 80 cells when it opens. The last cell does not exist
    // at first and appears after scrolling to the end.
    void gridMakesCellsAsTheyScrollIntoView()
    {
        PanelFixture fixture;
        fixture.state = allOperational(80);
        QVERIFY(fixture.open());
        toggleGrid(fixture);
        QVERIFY(fixture.shows(QStringLiteral("cell-aws")));

        // Counts the cells that exist for indexes 12 to 79, which are 68 keys. The number is
        // padded to three digits, so 12 becomes "provider012".
        const auto made = [&] {
            qsizetype count = 0;
            for (int index = 12; index < 80; ++index)
                count += fixture.all(QStringLiteral("cell-provider%1").arg(index, 3, 10, QLatin1Char('0'))).size();
            return count;
        };
        // Fewer than all 68 is enough to prove the point; the exact number depends on the height
        // of a cell and on how far ahead the view builds.
        QVERIFY(made() < 68);
        QVERIFY(fixture.all(QStringLiteral("cell-provider079")).isEmpty());

        // The scroll area stops at 460 px; the rest scrolls.
        QQuickItem *flick = fixture.item(QStringLiteral("contentFlick"));
        QTRY_COMPARE(flick->height(), 460.0);
        fixture.scrollToEnd();
        QTRY_VERIFY(fixture.shows(QStringLiteral("cell-provider079")));
    }

    // The bar shows one row at a time. The phase decides first: a download, an installation or a
    // failure takes the place of the release row even though the release is still known. Only an
    // idle or checking updater leaves the release showing.
    void updateBar_data()
    {
        QTest::addColumn<std::optional<Release>>("available");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("canSelfUpdate");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("texts");

        // The spaces and line breaks around the notes are there to be trimmed, while the break
        // between the two lines has to stay, as the expected text shows.
        const auto withNotes = std::optional(release(QStringLiteral("  Faster panel.\nQuieter notifications.\n")));
        const auto noRelease = std::optional<Release>();
        const Phase idle;
        const Phase checking{Phase::Kind::checking, {}};
        const Phase failed{Phase::Kind::failed, QStringLiteral("Update check failed. Will try again later.")};
        QTest::newRow("nothing known: no bar") << noRelease << idle << true << QString() << QStringList();
        QTest::newRow("checking, nothing known: no bar") << noRelease << checking << true << QString() << QStringList();
        QTest::newRow("release with notes")
            << withNotes << idle << true << "releaseRow"
            << QStringList{"Version 1.5.0 is available", "Faster panel.\nQuieter notifications.", "Install update"};
        QTest::newRow("release row stays while checking")
            << withNotes << checking << true << "releaseRow"
            << QStringList{"Version 1.5.0 is available", "Faster panel.\nQuieter notifications.", "Install update"};
        // Notes of nothing but blanks leave no empty line behind: the label is hidden. An app that
        // cannot replace itself offers "Download" in place of "Install update".
        QTest::newRow("blank notes: no notes line, cannot replace itself")
            << std::optional(release(QStringLiteral(" \n \n"))) << idle << false << "releaseRow"
            << QStringList{"Version 1.5.0 is available", "<hidden>", "Download"};
        QTest::newRow("downloading") << withNotes << Phase{Phase::Kind::downloading, {}} << true << "progressRow"
                                     << QStringList{"Downloading update…"};
        QTest::newRow("installing") << withNotes << Phase{Phase::Kind::installing, {}} << true << "progressRow"
                                    << QStringList{"Installing update…"};
        // With a release at hand a failure can be tried again, so the button says "Retry"; without
        // one, as in the next row, there is nothing to repeat and "OK" just dismisses the message.
        QTest::newRow("failed with a release: Retry")
            << withNotes << failed << true << "failureRow" << QStringList{failed.message, "Retry"};
        QTest::newRow("failed without one: OK")
            << noRelease << failed << true << "failureRow" << QStringList{failed.message, "OK"};
    }
    // Here texts is the fetched column, which hides the helper function of the same name inside
    // this slot.
    void updateBar()
    {
        QFETCH(std::optional<Release>, available);
        QFETCH(Phase, phase);
        QFETCH(bool, canSelfUpdate);
        QFETCH(QString, row);
        QFETCH(QStringList, texts);

        PanelFixture fixture;
        fixture.state = allOperational();
        fixture.state.available = available;
        fixture.state.phase = phase;
        fixture.state.canSelfUpdate = canSelfUpdate;
        QVERIFY(fixture.open());

        // An empty row name means that no bar is expected. The loop below then demands that all
        // three rows are hidden, as none of their names equals the empty string.
        QCOMPARE(fixture.shows(QStringLiteral("updateBar")), !row.isEmpty());
        for (const QString &name :
             {QStringLiteral("releaseRow"), QStringLiteral("progressRow"), QStringLiteral("failureRow")}) {
            QCOMPARE(fixture.shows(name), name == row);
        }
        // Lists the items whose texts the row expects, in the same order. When no bar is expected
        // this falls through to the failure names, but texts is empty then and the loop reads none
        // of them.
        const QStringList names = row == QLatin1String("releaseRow")
            ? QStringList{"releaseTitle", "releaseNotes", "installButton"}
            : row == QLatin1String("progressRow") ? QStringList{"progressText"}
                                                  : QStringList{"failureText", "failureButton"};
        QStringList shown;
        for (qsizetype index = 0; index < texts.size(); ++index)
            shown.append(fixture.text(names[index]));
        QCOMPARE(shown, texts);
    }

    // Ten lines of notes are drawn as four. The text property still holds all ten, so the label
    // does the shortening when it lays out the text and nothing is cut from the string.
    void releaseNotesKeepFourLines()
    {
        PanelFixture fixture;
        fixture.state = allOperational();
        QStringList lines;
        for (int line = 1; line <= 10; ++line)
            lines.append(QStringLiteral("Line %1").arg(line));
        fixture.state.available = release(lines.join(QLatin1Char('\n')));
        QVERIFY(fixture.open());
        const QQuickItem *notes = fixture.item(QStringLiteral("releaseNotes"));
        QCOMPARE(notes->property("lineCount").toInt(), 4);
        QCOMPARE(notes->property("truncated").toBool(), true);
        QCOMPARE(notes->property("text").toString(), lines.join(QLatin1Char('\n')));
    }

    void failureButtons()
    {
        // The store's own updater state, so the buttons act on it.
        PanelFixture fixture;
        fixture.panel->model()->setSource([&fixture] { return PanelState::of(*fixture.store); });
        Updater *updater = fixture.store->updater();
        // Put into the failed phase by hand, without a download. No release is known to this
        // store, so the button in the row is the one that dismisses.
        updater->setPhase(Phase{Phase::Kind::failed, QStringLiteral("The download was interrupted.")});
        QVERIFY(fixture.open());
        QCOMPARE(fixture.text(QStringLiteral("failureText")), QStringLiteral("The download was interrupted."));

        click(fixture, fixture.item(QStringLiteral("failureButton")));
        // Dismissing takes the updater back to a default Phase, which is the idle one, and with
        // nothing left to show the whole bar goes away.
        QCOMPARE(updater->phase(), Phase());
        QTRY_VERIFY(!fixture.shows(QStringLiteral("updateBar")));
    }

    // Refresh needs a session and an idle store, so it is off when busy and when signed out. The
    // portal needs nothing but a configuration, which is why it stays on while signed out and is
    // off in the last row alone.
    void footer_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("portal");
        QTest::newRow("signed in, idle") << allOperational() << true << true;
        QTest::newRow("busy") << loading() << false << true;
        QTest::newRow("signed out") << signedOut() << false << true;
        QTest::newRow("configuration missing") << unconfigured() << false << false;
    }
    // The gear is expected to be enabled in every row: its menu holds the version and the
    // diagnostics, which are wanted most when nothing else works.
    void footer()
    {
        QFETCH(PanelState, state);
        QFETCH(bool, refresh);
        QFETCH(bool, portal);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        QCOMPARE(fixture.item(QStringLiteral("refreshButton"))->isEnabled(), refresh);
        QCOMPARE(fixture.item(QStringLiteral("portalButton"))->isEnabled(), portal);
        QVERIFY(fixture.item(QStringLiteral("gearButton"))->isEnabled());

        // A disabled button is drawn dimmed, not in the colour of an enabled one.
        const Theme theme = fixture.panel->model()->theme();
        for (const auto &[name, enabled] :
             {std::pair(QStringLiteral("refreshButton"), refresh), std::pair(QStringLiteral("portalButton"), portal)}) {
            // The colour is taken from the title inside the button, as that is what the user sees;
            // a missing title stops the test before it is read.
            const QQuickItem *title = descendant(fixture.item(name), QStringLiteral("buttonTitle"));
            QVERIFY(title);
            const QColor colour = title->property("color").value<QColor>();
            // Holds in both directions: an enabled button must have exactly the palette's text
            // colour and a disabled one must not. The contrast check after it then makes sure that
            // the different colour is a fainter one.
            QCOMPARE(colour == theme.palette.buttonText, enabled);
            if (!enabled)
                QVERIFY2(contrast(colour, theme.palette.button)
                             < contrast(theme.palette.buttonText, theme.palette.button),
                         qPrintable(name));
        }
    }

    // The refresh spinners fill the sizes the panel gives them.
    void spinnersAreVisible_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<QString>("spinner");
        QTest::addColumn<int>("size");

        // A refresh over data that is already there, unlike loading(), which has no status yet:
        // the spinner must show in this case too.
        PanelState refreshing = allOperational();
        refreshing.busy = true;
        QTest::newRow("header while refreshing") << refreshing << "busyIndicator" << 20;
        PanelState downloading = updateAvailable();
        downloading.phase = Phase{Phase::Kind::downloading, {}};
        QTest::newRow("update progress row") << downloading << "progressSpinner" << 16;
    }
    void spinnersAreVisible()
    {
        QFETCH(PanelState, state);
        QFETCH(QString, spinner);
        QFETCH(int, size);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        const QQuickItem *indicator = fixture.item(spinner);
        QVERIFY(PanelFixture::shows(indicator));
        // The content item is the part that is drawn. The indicator itself can have the right size
        // while its ring is left at zero, so the ring is what gets measured.
        const auto *ring = indicator->property("contentItem").value<QQuickItem *>();
        QVERIFY(ring);
        QCOMPARE(ring->width(), qreal(size));
        QCOMPARE(ring->height(), qreal(size));
    }

    // A one-line failure row makes a one-line bar, however long the known release's notes are.
    void updateBarTakesTheHeightOfItsRow()
    {
        PanelFixture fixture;
        fixture.state = updateFailed();
        fixture.state.available = release(QStringLiteral("line\n").repeated(10));
        QVERIFY(fixture.open());
        const QQuickItem *bar = fixture.item(QStringLiteral("updateBar"));
        const QQuickItem *failure = fixture.item(QStringLiteral("failureRow"));
        QVERIFY(PanelFixture::shows(failure));
        // 16 is the padding above and below the row together: a failure row 24 px high makes a bar
        // of 40. If the hidden release row still counted, its ten lines of notes would make the
        // bar taller.
        QCOMPARE(bar->height(), failure->height() + 16);
    }

    // The expected lines are in the form menuLines() writes. Two opposite states cover the
    // entries: signed in with the defaults, and signed out with the switches reversed and a check
    // under way.
    void gearMenu_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<QStringList>("lines");
        const QString visit = QStringLiteral("Visit quorvane.example|on");
        const QString support = QStringLiteral("Contact support (support@quorvane.example)|on");
        QTest::newRow("signed in") << allOperational()
                                   << QStringList{"Signed in as ada@contoso.example|off",
                                                  "Notify me about|on",
                                                  "Notify when resolved|on|checked",
                                                  "Send a test notification|on",
                                                  "-",
                                                  visit,
                                                  support,
                                                  "Check for updates|on",
                                                  "Version 1.4.2|off",
                                                  "Copy diagnostics|on",
                                                  "Launch at login|on",
                                                  "-",
                                                  "Sign out|on",
                                                  "Quit Quorvane|on"};
        // Signed out, the account line and "Sign out" are absent rather than greyed out. The check
        // under way changes the text of its line and disables it, and the two switches trade their
        // check marks compared with the first row.
        PanelState checking = signedOut();
        checking.phase = Phase{Phase::Kind::checking, {}};
        checking.updaterBusy = true;
        checking.notifyResolved = false;
        checking.launchAtLogin = true;
        QTest::newRow("signed out while checking") << checking
                                                   << QStringList{"Notify me about|on",
                                                                  "Notify when resolved|on",
                                                                  "Send a test notification|on",
                                                                  "-",
                                                                  visit,
                                                                  support,
                                                                  "Checking for updates…|off",
                                                                  "Version 1.4.2|off",
                                                                  "Copy diagnostics|on",
                                                                  "Launch at login|on|checked",
                                                                  "-",
                                                                  "Quit Quorvane|on"};
    }
    void gearMenu()
    {
        QFETCH(PanelState, state);
        QFETCH(QStringList, lines);
        PanelFixture fixture;
        fixture.state = state;
        // Set for both rows, so the submenu must mark "Major and above" and no other entry.
        fixture.state.notifyFloor = Severity::major;
        QVERIFY(fixture.open());

        // The gear opens the menu; the panel stays open behind it.
        click(fixture, fixture.item(QStringLiteral("gearButton")));
        QMenu *menu = fixture.panel->gearMenu()->menu();
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menuLines(menu), lines);
        // The submenu is found by name and read by itself, as the lines of the main menu contain
        // just its title.
        QCOMPARE(
            menuLines(menu->findChild<QMenu *>(QStringLiteral("notifyFloorMenu"))),
            (QStringList{"Critical only|on", "Major and above|on|checked", "Minor and above|on", "Info and above|on"}));
        menu->close();
        // Opening the menu takes the focus away from the panel, which otherwise closes it; the
        // menu has to be an exception.
        QVERIFY(fixture.panel->isShown());
    }

    // Triggers the menu's entries one after another on a single fixture and looks for the effect
    // in the store or in the fakes. The order matters: the workspace list, for one, is compared as
    // a whole, so a step that opened another page earlier would have to be added there.
    void gearMenuActions()
    {
        PanelFixture fixture;
        fixture.panel->model()->setSource([&fixture] { return PanelState::of(*fixture.store); });
        QVERIFY(fixture.open());
        StatusStore &store = *fixture.store;

        menuAction(fixture, QStringLiteral("notifyFloor.critical"))->trigger();
        QTRY_COMPARE(store.notifyFloor(), Severity::critical);
        // The preference is stored as a number, 3 for critical. Changing how severities are
        // numbered would change the meaning of the settings users have already saved.
        QCOMPARE(fixture.fake.preferences->value(QStringLiteral("notifyFloor")), QVariant(3));
        QTRY_VERIFY(menuAction(fixture, QStringLiteral("notifyFloor.critical"))->isChecked());

        menuAction(fixture, QStringLiteral("notifyResolved"))->trigger();
        QTRY_COMPARE(store.notifyResolved(), false);

        menuAction(fixture, QStringLiteral("testNotification"))->trigger();
        QTRY_COMPARE(fixture.fake.notifications->posted.size(), 1);

        menuAction(fixture, QStringLiteral("visitWebsite"))->trigger();
        menuAction(fixture, QStringLiteral("contactSupport"))->trigger();
        const QUrl mail(QStringLiteral("mailto:support@quorvane.example?subject=Quorvane%20for%20Linux%201.0.0"));
        // Waits for both addresses and checks their order too. The spaces of the subject are
        // percent-encoded, as a mailto address needs.
        QTRY_COMPARE(fixture.fake.workspace->opened,
                     (QList<QUrl>{QUrl(QStringLiteral("https://quorvane.example")), mail}));

        // Emptied first, since the clipboard is shared beyond this test: the text found afterwards
        // can only come from the action.
        QGuiApplication::clipboard()->clear();
        menuAction(fixture, QStringLiteral("copyDiagnostics"))->trigger();
        QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Quorvane diagnostics\n")));
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("\nSign-in: signed out\n")));

        // The switch shows what the login item reports afterwards, not what was asked for.
        fixture.fake.loginItem->holdForApproval = true;
        menuAction(fixture, QStringLiteral("launchAtLogin"))->trigger();
        QTRY_VERIFY(!menuAction(fixture, QStringLiteral("launchAtLogin"))->isChecked());
        // With the hold lifted the same action goes through, so the earlier refusal came from the
        // login item and did not leave the switch stuck.
        fixture.fake.loginItem->holdForApproval = false;
        menuAction(fixture, QStringLiteral("launchAtLogin"))->trigger();
        QTRY_VERIFY(store.launchAtLogin());
        QTRY_VERIFY(menuAction(fixture, QStringLiteral("launchAtLogin"))->isChecked());

        // A manual check that reaches nothing says so in the update bar.
        menuAction(fixture, QStringLiteral("checkForUpdates"))->trigger();
        QTRY_COMPARE(store.updater()->phase().kind, Phase::Kind::failed);
        QTRY_VERIFY(fixture.shows(QStringLiteral("failureRow")));
    }

    // Starts with a stored sign-in, which is what the fixture's third argument provides, and
    // checks that signing out clears the session, the stored token and the menu entry.
    void signOutFromTheMenu()
    {
        PanelFixture fixture(PanelFixture::defaultConfig(), {}, QStringLiteral("stored"));
        fixture.panel->model()->setSource([&fixture] { return PanelState::of(*fixture.store); });
        QVERIFY(fixture.store->signedIn());
        QVERIFY(fixture.open());
        QVERIFY(menuAction(fixture, QStringLiteral("signOut"))->isVisible());

        menuAction(fixture, QStringLiteral("signOut"))->trigger();
        QTRY_VERIFY(!fixture.store->signedIn());
        // The token must be gone from the keychain as well. If it stayed, the next start would
        // find it and be signed in again.
        QVERIFY(!fixture.fake.keychain->get(QStringLiteral("refresh_token")));
        QTRY_VERIFY(fixture.shows(QStringLiteral("signInPanel")));
        QVERIFY(!menuAction(fixture, QStringLiteral("signOut")));
    }

    // Opening the panel refreshes when the data is out of date; closing it does not. Since no
    // refresh succeeds here, the data is out of date at each opening.
    void openingRefreshesStaleData()
    {
        PanelFixture fixture(PanelFixture::defaultConfig(), {}, QStringLiteral("stored"));
        // Attached right after the fixture is built; the start-up refresh ends later, from the
        // event loop, so the spy still hears it and the count begins at one.
        QSignalSpy refreshed(fixture.store.get(), &StatusStore::refreshed);
        // The start-up refresh fails (nothing listens), so the data stays stale.
        QTRY_COMPARE(refreshed.size(), 1);
        QVERIFY(!fixture.store->lastFetch());

        QVERIFY(fixture.open());
        // Waits for the second refresh to end before the panel is closed and opened again, so that
        // the third opening finds an idle store and begins a refresh of its own.
        QTRY_COMPARE(refreshed.size(), 2);
        fixture.panel->toggle(QRect());
        QVERIFY(!fixture.panel->isShown());
        fixture.panel->toggle(QRect());
        QVERIFY(fixture.panel->isShown());
        QTRY_COMPARE(refreshed.size(), 3);
    }

    // Covers the window itself: its size, flags and renderer, its place without a tray icon, and
    // the ways it closes, by Escape and by losing the focus.
    void window()
    {
        PanelFixture fixture;
        fixture.state = allOperational();
        QVERIFY(fixture.open());
        QQuickWindow *window = fixture.panel->window();
        QCOMPARE(window->width(), 400);
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        // No tray geometry: the top-right corner of the screen.
        const QRect screen = window->screen()->availableGeometry();
        QTRY_COMPARE(window->geometry().topRight(), screen.topRight());
        // Keys go to the active window, so the test waits for activation before it sends Escape.
        QTRY_VERIFY(window->isActive());

        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!fixture.panel->isShown());

        fixture.panel->toggle(QRect());
        QVERIFY(fixture.panel->isShown());
        // The window has to be active before it can lose the focus: without this wait the second
        // window could take it first and the panel would have no reason to close.
        QTRY_VERIFY(window->isActive());
        // The focus goes elsewhere, as after a click outside the panel.
        QWindow other;
        other.setGeometry(20, 20, 100, 100);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!fixture.panel->isShown());
        // A click on the tray icon is what took the focus: it must not open the panel again.
        fixture.panel->toggle(QRect());
        QVERIFY(!fixture.panel->isShown());
    }

    // Each row gives the icon's rectangle and the expected top-left corner of the panel. Sideways
    // limits come from the sizes: 1280 - 400 = 880 is the furthest right, and with a bar on the
    // right edge 1250 - 400 = 850.
    void placement_data()
    {
        QTest::addColumn<QRect>("tray");
        QTest::addColumn<QPoint>("expected");
        // A 1280x800 screen with a 30-px bar on the edge the tray sits on; the panel is 400x300.
        QTest::newRow("no geometry: top-right corner") << QRect() << QPoint(880, 30);
        // The icon spans x 600 to 621 with its centre at 610; half the panel's width less gives
        // 410. The top is the first row below the bar, 30.
        QTest::newRow("top bar: under the icon, centred") << QRect(600, 4, 22, 22) << QPoint(410, 30);
        QTest::newRow("top bar, icon at the right edge: kept on screen") << QRect(1250, 4, 22, 22) << QPoint(880, 30);
        // The bottom bar leaves 770 px, so the top is 770 - 300 = 470. Centring would give 1210 -
        // 200 = 1010, which is held back to 880.
        QTest::newRow("bottom bar: above the icon") << QRect(1200, 774, 22, 22) << QPoint(880, 470);
        QTest::newRow("left bar: beside the icon") << QRect(4, 300, 22, 22) << QPoint(30, 300);
        // The icon lies within 30 px of the left edge too, yet the bar is at the bottom: the panel
        // goes above it, and 12 - 200 is raised to 0.
        QTest::newRow("bottom bar, icon at its left end: above it") << QRect(2, 776, 22, 22) << QPoint(0, 470);
        // Beside a bar at the side the panel starts level with the icon. Here 700 + 300 would pass
        // the bottom of the screen, so the top moves up to 800 - 300 = 500.
        QTest::newRow("right bar, low icon: beside it, kept on screen") << QRect(1254, 700, 22, 22) << QPoint(850, 500);
        // Hosts of StatusNotifierItem give no geometry: the pointer's position stands for the icon.
        QTest::newRow("pointer on a bottom bar: above it") << QRect(700, 785, 1, 1) << QPoint(500, 470);
        QTest::newRow("pointer in the corner of a bottom bar: above it") << QRect(1275, 790, 1, 1) << QPoint(880, 470);
        QTest::newRow("pointer on a top bar") << QRect(100, 10, 1, 1) << QPoint(0, 30);
        QTest::newRow("pointer on a left bar") << QRect(10, 400, 1, 1) << QPoint(30, 400);
        QTest::newRow("pointer on a right bar, near the top") << QRect(1265, 40, 1, 1) << QPoint(850, 40);
    }
    // Tests the calculation alone, as a static function over rectangles, so screens and bars of
    // any shape can be tried without a window.
    void placement()
    {
        QFETCH(QRect, tray);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1280, 800);
        QRect available = screen;
        // Works out from the icon where the bar must be and takes its 30 px off the screen. Top
        // and bottom are asked before left, because an icon at the left end of a bottom bar would
        // otherwise count as one on a left bar. The limits 769 and 1249 are the last pixel still
        // free, as QRect's bottom and right are inclusive.
        if (tray.isEmpty() || tray.top() < 30)
            available.setTop(30);
        else if (tray.bottom() > 770)
            available.setBottom(769);
        else if (tray.left() < 30)
            available.setLeft(30);
        else
            available.setRight(1249);
        QCOMPARE(PanelController::placement(tray, QSize(400, 300), screen, available), expected);
    }

    // Walks the panel with Tab and then works its controls from the keyboard alone.
    void keyboard()
    {
        PanelFixture fixture;
        fixture.state = incidents();
        // Two providers keep the number of stops small enough for the walk to reach the gear
        // within its 20 steps.
        fixture.state.status->providers.resize(2);
        QVERIFY(fixture.open());
        QQuickWindow *window = fixture.panel->window();

        // Tab walks the controls from the top to the bottom of the panel.
        QStringList order;
        qreal lastY = -1;
        // Ends at the gear, the last control. The limit of 20 keeps the loop from going round for
        // ever if Tab never gets there.
        for (int step = 0; step < 20 && !order.contains(QStringLiteral("gearButton")); ++step) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY(focused);
            const qreal y = focused->mapToScene(QPointF()).y();
            // Equal heights are allowed, since controls standing side by side share one y; only a
            // step back up the panel fails.
            QVERIFY2(y >= lastY, qPrintable(focused->objectName()));
            lastY = y;
            order.append(focused->objectName());
        }
        QCOMPARE(order.first(), QStringLiteral("itemRow"));
        QVERIFY(order.contains(QStringLiteral("moreLink")));
        QVERIFY(order.indexOf(QStringLiteral("providersToggle")) < order.indexOf(QStringLiteral("refreshButton")));
        QVERIFY(order.indexOf(QStringLiteral("refreshButton")) < order.indexOf(QStringLiteral("portalButton")));
        QCOMPARE(order.last(), QStringLiteral("gearButton"));

        // Enter and Space activate the focused control.
        fixture.item(QStringLiteral("providersToggle"))->forceActiveFocus(Qt::TabFocusReason);
        // Return opens the grid and Space closes it again, so each key has to have worked once.
        // Enter, tried on the portal button, is the key of the number pad and a separate code in
        // Qt.
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(fixture.panel->model()->showAll());
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!fixture.panel->model()->showAll());
        fixture.item(QStringLiteral("portalButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Enter);
        QCOMPARE(fixture.fake.workspace->opened.size(), 1);
    }

    // Tab walks on past the cells on screen, scrolling each focused one into view; the focus
    // coming back with the window does not scroll.
    void keyboardFocusStaysInView()
    {
        PanelFixture fixture;
        fixture.state = allOperational(80);
        QVERIFY(fixture.open());
        toggleGrid(fixture);
        QQuickWindow *window = fixture.panel->window();
        QQuickItem *flick = fixture.item(QStringLiteral("contentFlick"));
        QTRY_COMPARE(flick->height(), 460.0);

        // More steps than there are stops on screen, so the focus must have moved on to cells that
        // were out of view at the start.
        for (int step = 0; step < 40; ++step)
            QTest::keyClick(window, Qt::Key_Tab);
        const QQuickItem *focused = window->activeFocusItem();
        QVERIFY(focused && focused->objectName().startsWith(QLatin1String("cell-")));
        // Measured relative to the scroll area and not to its content, so a cell is fully in view
        // when it lies between 0 and the area's height.
        const qreal top = focused->mapToItem(flick, QPointF()).y();
        QVERIFY2(top >= 0 && top + focused->height() <= flick->height(), qPrintable(focused->objectName()));
        // Shows that the view really scrolled; without this the check before it could pass with
        // the focus still on one of the first cells.
        QVERIFY(flick->property("contentY").toReal() > 0);

        // Scrolled away by hand, the view stays put while the window's focus leaves and comes
        // back to the same cell, as when another window was active for a while.
        flick->setProperty("contentY", 0);
        // The events are sent to the window directly, with the reason a real change of window has.
        // That reason is what tells this focus change apart from one made with Tab.
        QFocusEvent leaves(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(window, &leaves);
        fixture.settle();
        QVERIFY(window->activeFocusItem() != focused);
        QFocusEvent returns(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(window, &returns);
        fixture.settle();
        // The same item has to get the focus back, so the focused cell must not be discarded or
        // given to another provider while it is scrolled out of view.
        QCOMPARE(window->activeFocusItem(), focused);
        QCOMPARE(flick->property("contentY").toReal(), 0.0);
    }

    // The arrow keys move across the two columns and along the rows, Tab and Backtab along the
    // providers, in the grid's order however the view has reused its cells; the focused cell
    // scrolls into view, made first where it was out of view.
    void keyboardMovesInTheGrid_data()
    {
        // Places count along the rows of two columns, so place = 2 * row + column and the first
        // cell is 0. Left and right move by one place, also across the end of a row, and up and
        // down by two.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("expected"); // the focused provider's place in the grid
        const int right = Qt::Key_Right, left = Qt::Key_Left, down = Qt::Key_Down, up = Qt::Key_Up;
        const int tab = Qt::Key_Tab, backtab = Qt::Key_Backtab;
        QTest::newRow("right to the second column") << QList<int>{right} << 1;
        QTest::newRow("down a row") << QList<int>{down} << 2;
        QTest::newRow("right from the second column to the next row") << QList<int>{right, right} << 2;
        QTest::newRow("left and up stop at the first cell") << QList<int>{left, up} << 0;
        QTest::newRow("down and up again") << QList<int>{down, down, up} << 2;
        // 40 rows down from place 0 is 2 * 40 = 80, far below the cells made at the start.
        QTest::newRow("down past the view") << QList<int>(40, down) << 80;
        // 200 providers fill 100 rows, the last being row 99. The surplus presses change nothing,
        // and the focus stays in the first column: 2 * 99 = 198.
        QTest::newRow("down stops at the last row") << QList<int>(120, down) << 198;
        // 30 rows down is place 60, and three Tabs lead on to 63. In the next row 60 down and 50
        // up leave row 10, place 20, and two Backtabs give 18.
        QTest::newRow("tab after scrolling down") << QList<int>(30, down) + QList<int>{tab, tab, tab} << 63;
        QTest::newRow("backtab after scrolling down and back up")
            << QList<int>(60, down) + QList<int>(50, up) + QList<int>{backtab, backtab} << 18;
    }
    void keyboardMovesInTheGrid()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, expected);
        PanelFixture fixture;
        fixture.state = allOperational(200);
        QVERIFY(fixture.open());
        toggleGrid(fixture);
        QQuickWindow *window = fixture.panel->window();
        QQuickItem *flick = fixture.item(QStringLiteral("contentFlick"));
        QTRY_COMPARE(flick->height(), 460.0);

        // Focus starts on the control before the grid, so that the Tab below enters it at its
        // first cell, place 0, from which the rows count.
        fixture.item(QStringLiteral("providersToggle"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Tab);
        for (const int key : keys) {
            QTest::keyClick(window, Qt::Key(key));
            // Lets the view scroll and make the next cells before another key arrives; the next
            // move may need a cell that does not exist yet.
            fixture.settle();
        }
        const QQuickItem *focused = window->activeFocusItem();
        // The expected provider is read from the model by its place, so the test does not depend
        // on which cell item the view happens to reuse for it.
        const QString cell = QStringLiteral("cell-") + fixture.panel->model()->cells()->rows().at(expected).key;
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), cell);
        const qreal top = focused->mapToItem(flick, QPointF()).y();
        QVERIFY2(top >= 0 && top + focused->height() <= flick->height(), qPrintable(cell));
    }

    // From outside, Tab enters the grid at its first provider and Backtab at its last, however
    // the view has reused its cells; Tab and Backtab at the ends go on out of the grid.
    void tabEntersAndLeavesTheGridAtItsEnds()
    {
        PanelFixture fixture;
        fixture.state = allOperational(200);
        QVERIFY(fixture.open());
        toggleGrid(fixture);
        QQuickWindow *window = fixture.panel->window();
        QTRY_COMPARE(fixture.item(QStringLiteral("contentFlick"))->height(), 460.0);
        const QList<GridCell> &cells = fixture.panel->model()->cells()->rows();
        // Settles first, as moving the focus may need a cell to be made. No focus at all gives an
        // empty name, which fails the comparison instead of crashing.
        const auto focused = [&] {
            fixture.settle();
            return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
        };
        const auto press = [&](Qt::Key key, int times = 1) {
            for (int time = 0; time < times; ++time) {
                QTest::keyClick(window, key);
                fixture.settle();
            }
        };

        QQuickItem *toggle = fixture.item(QStringLiteral("providersToggle"));
        toggle->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("cell-") + cells.first().key);
        press(Qt::Key_Down, 40);
        // 40 rows down is place 80. Eighty Backtabs lead back to place 0 and the 81st leaves the
        // grid for the toggle in front of it.
        press(Qt::Key_Backtab, 81);
        QCOMPARE(focused(), QStringLiteral("providersToggle"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("cell-") + cells.first().key);

        // The other side of the grid: the refresh button follows it, so Backtab from there has to
        // find the last provider, although its cell is out of view and may not exist yet.
        fixture.item(QStringLiteral("refreshButton"))->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("cell-") + cells.last().key);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("refreshButton"));
    }

    // Cells are made for the rows in view and reused: scrolling through many providers leaves
    // as many cells as at the start, each showing a provider in view.
    void gridReusesCells()
    {
        PanelFixture fixture;
        fixture.state = allOperational(500);
        QVERIFY(fixture.open());
        toggleGrid(fixture);
        QQuickItem *flick = fixture.item(QStringLiteral("contentFlick"));
        QTRY_COMPARE(flick->height(), 460.0);
        const QQuickItem *view = fixture.item(QStringLiteral("providerCells"));
        // The cells are children of the view's content item, its first child. That item can hold
        // other children too, so they are picked out by name.
        const auto cells = [&] {
            QList<QQuickItem *> made = view->childItems().first()->childItems();
            made.removeIf(
                [](const QQuickItem *item) { return !item->objectName().startsWith(QLatin1String("cell-")); });
            return made;
        };
        const qsizetype atStart = cells().size();
        // Also guards the comparison below: with no cells at the start it would measure nothing,
        // and with hundreds it would prove no reuse.
        QVERIFY(atStart > 0 && atStart < 60);

        const qreal end = fixture.scrollToEnd();
        // 230 is half the height of the scroll area, so successive positions overlap and each row
        // comes into view on the way down. A larger jump could skip rows that would otherwise have
        // had cells made.
        for (qreal y = 0; y <= end; y += 230) {
            flick->setProperty("contentY", y);
            fixture.settle();
        }
        fixture.scrollToEnd();
        // Allows two rows more than at the start, as a position between rows shows part of one at
        // either edge. A view that kept its old cells would have gathered hundreds.
        QVERIFY(cells().size() <= atStart + 4);
        QTRY_VERIFY(fixture.shows(QStringLiteral("cell-provider499")));
    }

    void accessibleControls_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::newRow("signed out") << signedOut();
        // Switches on every optional part of the panel at once: cards, the error banner, the setup
        // nudge and the update bar, so that their buttons are checked too.
        PanelState everything = incidents();
        everything.error = QStringLiteral("Service unavailable");
        everything.me = account(QStringLiteral("Contoso"), false);
        everything.available = release(QStringLiteral("Notes"));
        QTest::newRow("incidents, banners, update") << everything;
    }
    // Collects the visible items that assistive tools see as buttons and demands a name and a
    // description from each. New buttons are covered without being listed here.
    void accessibleControls()
    {
        QFETCH(PanelState, state);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        // Opens the grid through the model, so its cells are among the items that are collected.
        fixture.panel->model()->toggleShowAll();
        fixture.settle();

        QList<QQuickItem *> controls;
        // Held in a std::function because it calls itself for the children. It goes into the
        // children of hidden items and of buttons too; visibility is tested for each item by
        // itself.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            if (accessible && accessible->role() == QAccessible::Button && PanelFixture::shows(item))
                controls.append(item);
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(fixture.panel->window()->contentItem());
        // Keeps the loop from passing with nothing to check, should the roles ever be lost.
        QVERIFY(controls.size() >= 4);
        for (QQuickItem *control : std::as_const(controls)) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
            QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), qPrintable(control->objectName()));
        }
    }

    // Changes the application's palette while the panel is open and checks that the colours
    // follow, with the green of the theme staying green but getting brighter.
    void palette()
    {
        PanelFixture fixture;
        fixture.state = allOperational();
        QVERIFY(fixture.open());
        const QColor lightWindow = fixture.item(QStringLiteral("menuContentView"))->property("color").value<QColor>();
        const QColor lightGreen = themeColour(fixture, "green");

        const QPalette original = QGuiApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
        dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
        QGuiApplication::setPalette(dark);
        fixture.settle();
        const QColor darkWindow = fixture.item(QStringLiteral("menuContentView"))->property("color").value<QColor>();
        // Read from the item and not from the theme, so it also proves that the drawn symbol has
        // been given the new colour.
        const QColor darkGreen = fixture.item(QStringLiteral("headerSymbol"))->property("tint").value<QColor>();
        // Put back before the comparisons, because a failing check returns from the test at once
        // and would leave the dark palette to the tests after it.
        QGuiApplication::setPalette(original);

        QCOMPARE(darkWindow, QColor(0x2b, 0x2b, 0x2e));
        QVERIFY(lightWindow.lightness() > darkWindow.lightness());
        // Still green, brighter on the dark background.
        QVERIFY(darkGreen.hue() > 90 && darkGreen.hue() < 160);
        QVERIFY(darkGreen.lightness() > lightGreen.lightness());
    }
};

// The gear's menu is a QMenu, so the test needs an application object that supports widgets and
// not just a core one. The moc file is included below because classes with Q_OBJECT are defined in
// this source file itself.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
