/*
 * Checks the presenter functions that turn application state into what the panel and its gear menu
 * show: which section or row appears, the words on it, and what is enabled or checked. Most tests
 * are tables of inputs and expected results. Menus are flattened to lists of texts by the lines()
 * helpers, so one comparison covers order, wording and state. The gear rows start from
 * signedInGear() and change a few fields, with the matching change made to a copy of the expected
 * lines.
 */
#include "ui/Presenters.h"

#include <QMetaProperty>
#include <QTest>

using namespace Presenters;
using PanelSection::Middle;
using PanelSection::UpdateRow;

// These types serve as test data columns, which Qt stores by meta-type.
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Presenters::GearState)

namespace {

// The message is given only for the failed phase in these tests; the other phases leave it empty.
Phase phase(Phase::Kind kind, const QString &message = {})
{
    return Phase{kind, message};
}

// Always holds a release, so callers may dereference it at once. The return type is optional to
// suit the functions that take a release which may be unknown.
std::optional<Release> release(const std::optional<QString> &notes = std::nullopt)
{
    return Release{QStringLiteral("1.4.2"), std::nullopt, QStringLiteral("ab"), QStringLiteral("u"), notes};
}

// One gear-menu line as "name|text|enabled|checked" so a whole menu compares as a list of texts.
QStringList lines(const QList<MenuItem> &items)
{
    QStringList result;
    for (const MenuItem &item : items) {
        // "|checked" is added only for a checked item, so an unchecked item and one that can't be
        // checked look the same here.
        result.append(lineName(item.line) + QLatin1Char('|') + item.text + QLatin1Char('|')
                      + (item.enabled ? QStringLiteral("on") : QStringLiteral("off"))
                      + (item.checked ? QStringLiteral("|checked") : QString()));
    }
    return result;
}

// The same for the options of a choice item. An option's text has no on/off part, and the
// argument's type selects this overload.
QStringList lines(const QList<MenuOption> &options)
{
    QStringList result;
    for (const MenuOption &option : options)
        result.append(optionName(option.severity) + QLatin1Char('|') + option.text
                      + (option.checked ? QStringLiteral("|checked") : QString()));
    return result;
}

// The starting state for the gear tests. The phase and updaterBusy keep their defaults, for which
// the menu is expected to offer the update check. The two switches differ on purpose of coverage:
// one is on and one off, so both forms appear in the expected lines.
GearState signedInGear()
{
    GearState state;
    state.username = QStringLiteral("ada@example.com");
    state.signedIn = true;
    state.notifyFloor = Severity::major;
    state.notifyResolved = true;
    state.launchAtLogin = false;
    state.currentVersion = QStringLiteral("1.4.2");
    state.websiteHost = QStringLiteral("quorvane.example");
    state.supportEmail = QStringLiteral("help@quorvane.example");
    return state;
}

} // namespace

class TestPanelPresenters final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order of precedence: missing configuration decides first, whatever the sign-in state,
    // and only then does the sign-in choose between the other two sections.
    void middleSection_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Middle>("expected");
        QTest::newRow("missing configuration wins over a sign-in") << false << true << Middle::Configuration;
        QTest::newRow("missing configuration, signed out") << false << false << Middle::Configuration;
        QTest::newRow("signed out") << true << false << Middle::SignIn;
        QTest::newRow("signed in") << true << true << Middle::Content;
    }
    void middleSection()
    {
        QFETCH(bool, configured);
        QFETCH(bool, signedIn);
        QFETCH(Middle, expected);
        QCOMPARE(middle(configured, signedIn), expected);
    }

    // The tool tip tells what a click will do, not the present state: collapsed offers to show the
    // providers, expanded to hide them.
    void providersToggle_data()
    {
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QString>("chevron");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("collapsed") << false << QStringLiteral("chevron.right")
                                   << QStringLiteral("Show every monitored provider");
        QTest::newRow("expanded") << true << QStringLiteral("chevron.down") << QStringLiteral("Hide the providers");
    }
    void providersToggle()
    {
        QFETCH(bool, showAll);
        QFETCH(QString, chevron);
        QFETCH(QString, toolTip);
        QCOMPARE(providersChevron(showAll), chevron);
        QCOMPARE(providersToolTip(showAll), toolTip);
    }

    // QML reads the fixed words by name: a word declared and never given would show as a blank.
    void everyFixedWordIsGiven()
    {
        const PanelTexts texts = panelTexts();
        const QMetaObject &meta = PanelTexts::staticMetaObject;
        // Without this check a type with no properties would skip the loop and the test would pass
        // having looked at nothing.
        QVERIFY(meta.propertyCount() > 0);
        for (int index = 0; index < meta.propertyCount(); ++index) {
            // PanelTexts is read as a gadget, a value type without QObject. Going through the
            // meta-object means a newly declared property is covered with no change here.
            const QMetaProperty property = meta.property(index);
            // Trimmed first, so a text of spaces alone counts as blank too. The property's name is
            // the failure message and tells which word is absent.
            QVERIFY2(!property.readOnGadget(&texts).toString().trimmed().isEmpty(), property.name());
        }
    }

    // The bar shows when a release is known or the phase is downloading, installing or failed.
    // Idle and checking alone keep it hidden.
    void updateBar_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<UpdateRow>("row");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("failureButton");
        const auto idle = phase(Phase::Kind::idle);
        const auto checking = phase(Phase::Kind::checking);
        const auto downloading = phase(Phase::Kind::downloading);
        const auto installing = phase(Phase::Kind::installing);
        const auto failed = phase(Phase::Kind::failed, QStringLiteral("Digest mismatch"));
        // Row, progress text and button are still compared while the bar is hidden, as each
        // function gives an answer for any phase. Here they are the fallbacks: the release row,
        // the downloading text and "OK".
        QTest::newRow("idle, nothing known: hidden")
            << idle << false << false << UpdateRow::Release << "Downloading update…"
            << "OK";
        QTest::newRow("checking, nothing known: hidden")
            << checking << false << false << UpdateRow::Release << "Downloading update…"
            << "OK";
        QTest::newRow("idle with a release: release row")
            << idle << true << true << UpdateRow::Release << "Downloading update…"
            << "Retry";
        QTest::newRow("checking with a release: release row stays")
            << checking << true << true << UpdateRow::Release << "Downloading update…"
            << "Retry";
        QTest::newRow("downloading") << downloading << true << true << UpdateRow::Progress << "Downloading update…"
                                     << "Retry";
        QTest::newRow("installing") << installing << true << true << UpdateRow::Progress << "Installing update…"
                                    << "Retry";
        // Work in progress shows the bar even with no release known; the button text follows the
        // missing release and is "OK".
        QTest::newRow("downloading without a release still shows")
            << downloading << false << true << UpdateRow::Progress << "Downloading update…"
            << "OK";
        QTest::newRow("failed with a release: Retry")
            << failed << true << true << UpdateRow::Failure << "Downloading update…"
            << "Retry";
        // The button depends only on whether a release is known: "Retry" with one, "OK" without.
        QTest::newRow("failed without a release: OK")
            << failed << false << true << UpdateRow::Failure << "Downloading update…"
            << "OK";
    }
    void updateBar()
    {
        // From here on `phase` is this variable and hides the helper function of the same name.
        QFETCH(Phase, phase);
        QFETCH(bool, available);
        QFETCH(bool, shows);
        QFETCH(UpdateRow, row);
        QFETCH(QString, progress);
        QFETCH(QString, failureButton);
        const std::optional<Release> known = available ? release() : std::nullopt;
        QCOMPARE(showsUpdateBar(known, phase), shows);
        QCOMPARE(updateRow(phase), row);
        QCOMPARE(progressText(phase), progress);
        // Qualified because the fetched variable failureButton hides the function that the using
        // directive brings in.
        QCOMPARE(Presenters::failureButton(known), failureButton);
    }

    // Absent, empty and blank notes must all come out as no value, so that the caller has one case
    // to test for.
    void releaseRow_data()
    {
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<std::optional<QString>>("shownNotes");
        QTest::newRow("no notes") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("empty notes") << std::optional(QString()) << std::optional<QString>();
        QTest::newRow("only spaces and line breaks")
            << std::optional(QStringLiteral(" \n\t\n ")) << std::optional<QString>();
        // Only the ends are trimmed: the line break between the two sentences stays, while the
        // spaces and breaks around them go.
        QTest::newRow("trimmed at both ends, inner breaks kept")
            << std::optional(QStringLiteral("\n  Faster panel.\nFewer wake-ups.  \n"))
            << std::optional(QStringLiteral("Faster panel.\nFewer wake-ups."));
    }
    void releaseRow()
    {
        QFETCH(std::optional<QString>, notes);
        QFETCH(std::optional<QString>, shownNotes);
        QCOMPARE(releaseTitle(*release(notes)), QStringLiteral("Version 1.4.2 is available"));
        QCOMPARE(releaseNotes(*release(notes)), shownNotes);
    }

    void installButton()
    {
        QCOMPARE(installTitle(true), QStringLiteral("Install update"));
        QCOMPARE(installTitle(false), QStringLiteral("Download"));
    }

    // Refresh needs a sign-in and no work under way; the portal depends on the configuration alone
    // and stays enabled when signed out.
    void footer_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("portal");
        QTest::newRow("signed in, idle") << true << false << true << true << true;
        QTest::newRow("busy: no refresh until it ends") << true << true << true << false << true;
        QTest::newRow("signed out: no refresh") << false << false << true << false << true;
        QTest::newRow("no configuration: no portal") << false << false << false << false << false;
    }
    void footer()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, busy);
        QFETCH(bool, configured);
        QFETCH(bool, refresh);
        QFETCH(bool, portal);
        QCOMPARE(refreshEnabled(signedIn, busy), refresh);
        QCOMPARE(portalEnabled(configured), portal);
    }

    void gear_data()
    {
        QTest::addColumn<GearState>("state");
        QTest::addColumn<QStringList>("expected");

        // The full menu in order. Later rows replace entries by position (2, 7 and 10), so a line
        // added or removed above one of those means adjusting the indexes. A separator has a name,
        // no text and counts as enabled, while the account and version lines are disabled.
        const QStringList signedInLines{
            "signedInAs|Signed in as ada@example.com|off",
            "notifyFloor|Notify me about|on",
            "notifyResolved|Notify when resolved|on|checked",
            "testNotification|Send a test notification|on",
            "separator||on",
            "visitWebsite|Visit quorvane.example|on",
            "contactSupport|Contact support (help@quorvane.example)|on",
            "checkForUpdates|Check for updates|on",
            "version|Version 1.4.2|off",
            "copyDiagnostics|Copy diagnostics|on",
            "launchAtLogin|Launch at login|on",
            "separator||on",
            "signOut|Sign out|on",
            "quit|Quit Quorvane|on",
        };
        QTest::newRow("signed in: all fourteen lines") << signedInGear() << signedInLines;

        GearState signedOut = signedInGear();
        signedOut.username.reset();
        signedOut.signedIn = false;
        QStringList signedOutLines = signedInLines;
        signedOutLines.removeFirst();
        // Removes by the whole text, which must match the entry above exactly; after a change of
        // wording there, this would remove nothing and the row would fail.
        signedOutLines.removeAll("signOut|Sign out|on");
        QTest::newRow("signed out: no account line, no sign-out") << signedOut << signedOutLines;

        // Only the name is missing while signedIn stays true, so the account line goes and "Sign
        // out" remains. This separates the two conditions that the row above changes together.
        GearState noName = signedInGear();
        noName.username.reset();
        QStringList noNameLines = signedInLines;
        noNameLines.removeFirst();
        QTest::newRow("signed in without a user name: no account line") << noName << noNameLines;

        // Entry 7 changes both its words and its state while a check runs. During an installation,
        // in the next row, it keeps the usual words and is only disabled.
        GearState checking = signedInGear();
        checking.phase = phase(Phase::Kind::checking);
        checking.updaterBusy = true;
        QStringList checkingLines = signedInLines;
        checkingLines[7] = "checkForUpdates|Checking for updates…|off";
        QTest::newRow("checking: the item says so and is disabled") << checking << checkingLines;

        GearState installing = signedInGear();
        installing.phase = phase(Phase::Kind::installing);
        installing.updaterBusy = true;
        QStringList installingLines = signedInLines;
        installingLines[7] = "checkForUpdates|Check for updates|off";
        QTest::newRow("installing: no check") << installing << installingLines;

        // The failure message doesn't appear in the menu and the check stays enabled: the expected
        // lines are those of the starting state.
        GearState failed = signedInGear();
        failed.phase = phase(Phase::Kind::failed, QStringLiteral("Update check failed. Will try again later."));
        QTest::newRow("failed blocks nothing") << failed << signedInLines;

        // Both switches are turned round from the starting state, so entry 2 loses its check mark
        // and entry 10 gains one.
        GearState switches = signedInGear();
        switches.notifyResolved = false;
        switches.launchAtLogin = true;
        QStringList switchesLines = signedInLines;
        switchesLines[2] = "notifyResolved|Notify when resolved|on";
        switchesLines[10] = "launchAtLogin|Launch at login|on|checked";
        QTest::newRow("switches follow the store") << switches << switchesLines;
    }
    void gear()
    {
        QFETCH(GearState, state);
        QFETCH(QStringList, expected);
        QCOMPARE(lines(gearMenu(state)), expected);
    }

    // One row per severity. Each expects the same four options in the same order, with the mark on
    // the one that matches the floor.
    void notifyChoices_data()
    {
        QTest::addColumn<Severity>("floor");
        QTest::addColumn<QStringList>("expected");
        const QStringList plain{
            "notifyFloor.critical|Critical only",
            "notifyFloor.major|Major and above",
            "notifyFloor.minor|Minor and above",
            "notifyFloor.info|Info and above",
        };
        for (int index = 0; index < 4; ++index) {
            QStringList marked = plain;
            marked[index] += "|checked";
            // The options run from the highest severity down while raw values run up, hence 3 -
            // index: index 0 is raw 3 and marks "critical", index 3 is raw 0 and marks "info". The
            // dereference relies on 0 to 3 being valid raw values.
            const Severity floor = *severityFromRaw(3 - index);
            QTest::addRow("floor %s", qPrintable(label(floor))) << floor << marked;
        }
    }
    void notifyChoices()
    {
        QFETCH(Severity, floor);
        QFETCH(QStringList, expected);
        GearState state = signedInGear();
        state.notifyFloor = floor;
        // Kept in a variable because the iterator found below points into this list.
        const QList<MenuItem> menu = gearMenu(state);
        const auto choice = std::find_if(menu.begin(), menu.end(),
                                         [](const MenuItem &item) { return item.kind == MenuItem::Kind::choice; });
        // Stops the test before the end iterator could be dereferenced when the menu has no choice
        // item.
        QVERIFY(choice != menu.end());
        QCOMPARE(lines(choice->options), expected);
    }
};

QTEST_GUILESS_MAIN(TestPanelPresenters)
#include "tst_panel_presenters.moc"
