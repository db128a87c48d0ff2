// The panel as a screen reader meets it: only through the accessibility interfaces of the
// window, as an assistive tool would, finding controls by role and name, pressing them and
// reading their states and texts.

#include "PanelFixture.h"
#include "ui/GearMenu.h"

#include <QAccessible>
#include <QMenu>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace PanelStates;

const QUrl portal(QStringLiteral("http://127.0.0.1:9/api/portal"));

QAccessibleInterface *windowInterface(PanelFixture &fixture)
{
    return QAccessible::queryAccessibleInterface(fixture.panel->window());
}

// Every shown element below `root`, depth first, as a tool walks the tree.
void walk(QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit)
{
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface *child = root->child(index);
        if (!child || child->state().invisible)
            continue;
        visit(child);
        walk(child, visit);
    }
}

QList<QAccessibleInterface *> findAll(PanelFixture &fixture, QAccessible::Role role)
{
    QList<QAccessibleInterface *> found;
    walk(windowInterface(fixture), [&](QAccessibleInterface *each) {
        if (each->role() == role)
            found.append(each);
    });
    return found;
}

QAccessibleInterface *find(PanelFixture &fixture, QAccessible::Role role, const QString &name)
{
    for (QAccessibleInterface *each : findAll(fixture, role)) {
        if (each->text(QAccessible::Name) == name)
            return each;
    }
    return nullptr;
}

bool press(QAccessibleInterface *control)
{
    QAccessibleActionInterface *actions = control->actionInterface();
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The names of the elements that have the focus.
QStringList focused(PanelFixture &fixture)
{
    QStringList names;
    walk(windowInterface(fixture), [&](QAccessibleInterface *each) {
        if (each->state().focused)
            names.append(each->text(QAccessible::Name));
    });
    return names;
}

// Opens the provider grid and scrolls to its end, where its cells are made.
void openGrid(PanelFixture &fixture)
{
    QVERIFY(fixture.showAllProviders());
    fixture.scrollToEnd();
}

// A provider's cell, scrolling the panel down half a view at a time until the cell is made:
// the grid makes only the cells near the view.
QAccessibleInterface *findProvider(PanelFixture &fixture, const QString &name)
{
    QQuickItem *flick = fixture.item(QStringLiteral("contentFlick"));
    for (qreal y = 0;; y += flick->height() / 2) {
        const qreal end = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::min(y, end));
        fixture.settle();
        if (QAccessibleInterface *found = find(fixture, QAccessible::Button, name))
            return found;
        if (y >= end)
            return nullptr;
    }
}

} // namespace

class TestPanelAccessibility final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // As when a screen reader runs: text items then join the tree too. The updates stay here.
        QAccessible::installUpdateHandler([](QAccessibleEvent *) {});
        QAccessible::setActive(true);
    }

    // Every button acts on Press as on a click; its name is what a sighted user reads on it.
    void pressActs_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<bool>("openGrid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("effect");

        PanelState nudge = errorWithNudge();
        QTest::newRow("incident row") << incidents() << false << "CRITICAL: Elevated error rates in region 7"
                                      << "https://status.example/aws";
        QTest::newRow("more in the portal") << incidents() << false << "+8 more in the portal" << portal.toString();
        QTest::newRow("provider cell") << incidents() << true << "Okta"
                                       << "https://status.example/okta";
        QTest::newRow("all providers") << allOperational() << false << "All providers"
                                       << "expanded";
        QTest::newRow("finish setup") << nudge << false << "Finish setup" << portal.toString();
        QTest::newRow("footer portal") << allOperational() << false << "Portal" << portal.toString();
        QTest::newRow("gear") << allOperational() << false << "Settings"
                              << "menu";
    }
    void pressActs()
    {
        QFETCH(PanelState, state);
        QFETCH(bool, openGrid);
        QFETCH(QString, name);
        QFETCH(QString, effect);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        if (openGrid)
            ::openGrid(fixture);

        QAccessibleInterface *control =
            openGrid ? findProvider(fixture, name) : find(fixture, QAccessible::Button, name);
        QVERIFY(control);
        QVERIFY(!control->state().disabled);
        QVERIFY(press(control));
        if (effect == QLatin1String("expanded"))
            QVERIFY(fixture.panel->model()->showAll());
        else if (effect == QLatin1String("menu"))
            QTRY_VERIFY(fixture.panel->gearMenu()->isOpen());
        else
            QCOMPARE(fixture.fake.workspace->opened, QList<QUrl>{QUrl(effect)});
        if (fixture.panel->gearMenu()->isOpen())
            fixture.panel->gearMenu()->menu()->close();
    }

    // A disabled control says so and ignores Press, as it ignores clicks.
    void disabledIgnoresPress()
    {
        PanelFixture fixture(QByteArray{});
        fixture.state = unconfigured();
        QVERIFY(fixture.open());
        QAccessibleInterface *portalButton = find(fixture, QAccessible::Button, QStringLiteral("Portal"));
        QVERIFY(portalButton);
        QVERIFY(portalButton->state().disabled);
        press(portalButton);
        QCoreApplication::processEvents();
        QVERIFY(fixture.fake.workspace->opened.isEmpty());
    }

    // A provider's state is told in words, not by the colour of its dot alone.
    void providerStatesInWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("incident") << "AWS"
                                  << "Critical incident, 12 open";
        QTest::newRow("incident of minor items") << "Cloudflare"
                                                 << "Minor incident, 4 open";
        QTest::newRow("feed down") << "GitHub"
                                   << "Status feed unreachable. Last error: Status feed answered HTTP 503";
        QTest::newRow("operational") << "Google Cloud"
                                     << "Operational";
        QTest::newRow("another state") << "Okta"
                                       << "Status unknown";
    }
    void providerStatesInWords()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        PanelFixture fixture;
        fixture.state = incidents();
        QVERIFY(fixture.open());
        openGrid(fixture);
        QAccessibleInterface *cell = findProvider(fixture, name);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Description), description);
    }

    // "All providers" opens and closes the grid: it tells expanded or collapsed, never checked.
    void providersExpander()
    {
        PanelFixture fixture;
        fixture.state = allOperational();
        QVERIFY(fixture.open());
        QAccessibleInterface *expander = find(fixture, QAccessible::Button, QStringLiteral("All providers"));
        QVERIFY(expander);
        QVERIFY(expander->state().expandable);
        QVERIFY(!expander->state().expanded);
        QVERIFY(!expander->state().checkable);
        QVERIFY(!find(fixture, QAccessible::Button, QStringLiteral("AWS")));

        QVERIFY(press(expander));
        QVERIFY(expander->state().expanded);
        QVERIFY(!expander->state().checked);
        QTRY_VERIFY(find(fixture, QAccessible::Button, QStringLiteral("AWS")));

        QVERIFY(press(expander));
        QVERIFY(!expander->state().expanded);
    }

    // The scroll bar has a name, tells how far the content is scrolled, and scrolls when told to.
    void scrollBar()
    {
        PanelFixture fixture;
        fixture.state = allOperational(80);
        QVERIFY(fixture.open());
        // The scroll range is known once the grid has its full height.
        QVERIFY(fixture.showAllProviders());
        QQuickItem *flick = fixture.item(QStringLiteral("contentFlick"));
        QVERIFY(flick->property("contentHeight").toReal() > 2 * flick->height());

        const QList<QAccessibleInterface *> bars = findAll(fixture, QAccessible::ScrollBar);
        QCOMPARE(bars.size(), 1);
        QAccessibleInterface *bar = bars.first();
        QVERIFY(!bar->text(QAccessible::Name).isEmpty());
        QAccessibleValueInterface *value = bar->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toReal(), 0.0);
        const qreal end = value->maximumValue().toReal();
        QCOMPARE(end, flick->property("contentHeight").toReal() - flick->height());

        value->setCurrentValue(end);
        QCOMPARE(flick->property("contentY").toReal(), end);
        QTRY_VERIFY(find(fixture, QAccessible::Button, QStringLiteral("Provider 079")));
        flick->setProperty("contentY", 0);
        QCOMPARE(value->currentValue().toReal(), 0.0);
    }

    // On opening, the first control a Tab would reach has the focus.
    void focusOnOpening_data()
    {
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<QString>("focused");
        QTest::newRow("signed out") << signedOut() << "Sign in with Microsoft";
        QTest::newRow("configuration missing: the footer's only enabled control") << unconfigured() << "Settings";
        QTest::newRow("incidents: the first item row") << incidents() << "CRITICAL: Elevated error rates in region 7";
        QTest::newRow("set-up nudge") << errorWithNudge() << "Finish setup";
        QTest::newRow("nothing open: the providers") << allOperational() << "All providers";
    }
    void focusOnOpening()
    {
        QFETCH(PanelState, state);
        QFETCH(QString, focused);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        QTRY_COMPARE(::focused(fixture), QStringList{focused});

        // Wherever the focus went meanwhile, closing and opening again starts at the top again.
        fixture.panel->window()->activeFocusItem()->setFocus(false);
        QTRY_COMPARE(::focused(fixture), QStringList());
        fixture.panel->toggle(QRect());
        QTRY_VERIFY(!fixture.panel->isShown());
        QVERIFY(fixture.open());
        QTRY_COMPARE(::focused(fixture), QStringList{focused});
    }
};

QTEST_MAIN(TestPanelAccessibility)
#include "tst_panel_accessibility.moc"
