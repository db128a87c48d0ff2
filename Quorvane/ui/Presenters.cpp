/*
 * Turns the store's state into the words, colours and visibility choices of the tray icon, the
 * panel and the gear menu, and of the status command too. The functions keep no state between
 * calls, so a result follows from the arguments and a view can ask again after every change. The
 * header functions come in pairs: one works on a ready Summary, the other builds it with
 * Summary::of and passes it on, so a caller that needs several texts can build the summary once.
 * For a provider's card, ranked() parses and sorts the open items, card() cuts them to size, and
 * the accessible texts are then made from the finished card.
 */
#include "ui/Presenters.h"

#include "model/ISO.h"
#include "store/Summaries.h"

#include <algorithm>
#include <vector>

namespace Presenters {

// The names are part of what the status command's JSON carries (headerColor and each provider's
// dot), so changing one changes that output. There is no default case, which lets the compiler
// point out a colour added to the enum but not named here.
QString colourName(Colour colour)
{
    switch (colour) {
    case Colour::primary:
        return QStringLiteral("primary");
    case Colour::secondary:
        return QStringLiteral("secondary");
    case Colour::green:
        return QStringLiteral("green");
    case Colour::blue:
        return QStringLiteral("blue");
    case Colour::orange:
        return QStringLiteral("orange");
    case Colour::red:
        return QStringLiteral("red");
    }
    Q_UNREACHABLE();
}

// The struct is filled afresh on each call. StatusCommand::text spells out the nudge, the "No open
// incidents" line and the "All providers" heading as literals of its own, so a change of those
// words has to be made there as well.
PanelTexts panelTexts()
{
    PanelTexts texts;
    texts.name = QStringLiteral("Quorvane");
    texts.refreshing = QStringLiteral("Refreshing");
    texts.signInTitle = QStringLiteral("Sign in with your work account");
    texts.signInExplanation =
        QStringLiteral("Quorvane opens your browser for the sign-in and comes back here when you are done.");
    texts.signIn = QStringLiteral("Sign in with Microsoft");
    texts.signInDescription = QStringLiteral("Opens your browser to sign in with your work or school account");
    texts.signInWaiting = QStringLiteral("Finish signing in in your browser.");
    texts.cancel = QStringLiteral("Cancel");
    texts.cancelDescription = QStringLiteral("Stops waiting for the sign-in in your browser");
    texts.nudge = QStringLiteral("Finish setup to get alerts in Teams, Slack or email.");
    texts.finishSetup = QStringLiteral("Finish setup");
    texts.finishSetupDescription = QStringLiteral("Opens the portal to set up alert channels");
    texts.content = QStringLiteral("Incidents and providers");
    texts.noIncidents = QStringLiteral("No open incidents");
    texts.moreToolTip = QStringLiteral("Opens the portal");
    texts.allProviders = QStringLiteral("All providers");
    texts.refresh = QStringLiteral("Refresh");
    texts.refreshDescription = QStringLiteral("Checks the status now");
    texts.portal = QStringLiteral("Portal");
    texts.portalDescription = QStringLiteral("Opens the portal in your browser");
    texts.settings = QStringLiteral("Settings");
    texts.settingsDescription = QStringLiteral("Notifications, updates, account and quit");
    return texts;
}

QString openText(qint64 open)
{
    return QString::number(open) + QStringLiteral(" open");
}

// The header and the provider dots both take their severity colour from here, so the two agree.
// Info gives secondary, the colour dot() also gives an unknown state; stateInWords() is what tells
// those two apart.
Colour severityColour(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return Colour::secondary;
    case Severity::minor:
        return Colour::blue;
    case Severity::major:
        return Colour::orange;
    case Severity::critical:
        return Colour::red;
    }
    Q_UNREACHABLE();
}

// Upper-cases the label instead of keeping a second list of names, so a new severity needs its
// word in label() only.
QString pillText(Severity severity)
{
    return label(severity).toUpper();
}

Colour headerColour(const Summary &summary)
{
    // Signed out or without a document nothing is known, so the colour is neutral and not green,
    // which would claim that all is well.
    if (!summary.signedIn || !summary.hasStatus)
        return Colour::secondary;
    // An incident outranks an unreachable feed: with a minor incident and one feed down the header
    // is blue, not orange. headline() decides in the same order, which keeps colour and words in
    // step.
    if (summary.worst)
        return severityColour(*summary.worst);
    return summary.feedsDown.isEmpty() ? Colour::green : Colour::orange;
}

Colour headerColour(bool signedIn, const Status &status)
{
    return headerColour(Summary::of(status, signedIn));
}

QString headline(const Summary &summary)
{
    // The order of the tests matters: a signed-out user would otherwise read "Loading…" with
    // nothing on its way.
    if (!summary.signedIn)
        return QStringLiteral("Quorvane");
    if (!summary.hasStatus)
        return QStringLiteral("Loading…");
    const qsizetype monitored = summary.monitored.size();
    // Counts providers, not incidents: 2 providers with 5 open items between them, out of 12
    // monitored, give "2 of 12 providers reporting incidents". Feeds that are down go unmentioned
    // in that case.
    if (const qsizetype incidents = summary.withIncidents.size(); incidents > 0)
        return QStringLiteral("%1 of %2 providers reporting incidents").arg(incidents).arg(monitored);
    // Reached only when no provider has an incident, so 1 feed down gives "Operational · 1 feed(s)
    // unreachable".
    if (const qsizetype down = summary.feedsDown.size(); down > 0)
        return QStringLiteral("Operational · %1 feed(s) unreachable").arg(down);
    return QStringLiteral("All %1 providers operational").arg(monitored);
}

QString headline(bool signedIn, const Status &status)
{
    return headline(Summary::of(status, signedIn));
}

namespace {

// Only exactly 1 takes the singular: 0 gives "0 open incidents", 1 gives "1 open incident".
QString openIncidents(qint64 open)
{
    return QString::number(open) + QStringLiteral(" open incident") + (open == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// The summary has to be built from the same status that is passed beside it: the open count is
// read from the first, the time of the last run from the second. The caller hands in the time, so
// the age in the text can be fixed for a given moment.
QString subline(const Summary &summary, const Status &status, const std::optional<MeResponse> &me, const QDateTime &now)
{
    if (!summary.signedIn)
        return QStringLiteral("Sign in to see live cloud status");
    // Tests the optional itself, because status->lastRun is read below and must not be reached
    // without a document.
    if (!status)
        return QStringLiteral("Loading your status…");
    QString text;
    // The account answer may be missing while a status is there; the line then simply starts with
    // "Checked".
    if (me)
        text = me->account.orgName + QStringLiteral(" · ");
    text += QStringLiteral("Checked ") + ISO::ago(status->lastRun, now) + QStringLiteral(" · ")
        + openIncidents(summary.openCount);
    return text;
}

QString subline(bool signedIn, const Status &status, const std::optional<MeResponse> &me, const QDateTime &now)
{
    return subline(Summary::of(status, signedIn), status, me, now);
}

// Without an account answer it is not known whether channels are set up, so the nudge stays away
// until that answer is there.
bool showsNudge(const std::optional<MeResponse> &me)
{
    return me && !me->setup.channels;
}

bool showsNoIncidents(const Summary &summary)
{
    return summary.hasStatus && summary.withIncidents.isEmpty();
}

// Passes true for the sign-in since the caller gives none; StatusCommand::text asks only after it
// has returned for a signed-out store.
bool showsNoIncidents(const Status &status)
{
    return showsNoIncidents(Summary::of(status, true));
}

QString trayCount(qint64 openCount)
{
    // More than two digits cannot be read on a 16-px icon; the tooltip has the number.
    if (openCount < 1)
        return {};
    // 99 is still written out, 100 becomes "99+". Zero and below were answered above with an empty
    // string.
    return openCount > 99 ? QStringLiteral("99+") : QString::number(openCount);
}

QString trayToolTip(const Summary &summary)
{
    // Without a document no count is known, so the headline stands alone and no "0 open incidents"
    // is claimed.
    if (!summary.hasStatus)
        return headline(summary);
    return headline(summary) + QStringLiteral(" · ") + openIncidents(summary.openCount);
}

namespace {

// The items most severe first, each severity parsed once; equal severities keep document order.
std::pair<QList<OpenItem>, QList<Severity>> ranked(const Provider &provider)
{
    // Sorts pairs of severity and index instead of the items themselves, so that no OpenItem is
    // moved about during the sort.
    std::vector<std::pair<Severity, qsizetype>> order;
    order.reserve(size_t(provider.open.size()));
    for (qsizetype index = 0; index < provider.open.size(); ++index)
        order.emplace_back(severityFromText(provider.open.at(index).severity), index);
    // The sort has to be stable to keep the document's order among equals, and it relies on
    // Severity's values rising with severity. Minor, critical, minor at indexes 0, 1, 2 comes out
    // as 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::pair<QList<OpenItem>, QList<Severity>> result;
    result.first.reserve(provider.open.size());
    result.second.reserve(provider.open.size());
    // Both lists are filled in one pass, so severities[i] belongs to items[i]. Whoever shortens or
    // reorders one must do the same to the other.
    for (const auto &[severity, index] : order) {
        result.first.append(provider.open.at(index));
        result.second.append(severity);
    }
    return result;
}

} // namespace

Card card(const Provider &provider)
{
    auto [items, severities] = ranked(provider);
    // The members are initialised in the order written, so the worst severity is read from the
    // front of the list before the list is moved away. A provider without open items counts as
    // info. The count comes from the provider and so includes the items cut off below.
    Card result{provider.key,
                provider.name,
                severities.isEmpty() ? Severity::info : severities.first(),
                openText(provider.open.size()),
                std::move(items),
                std::move(severities),
                std::nullopt};
    // With 7 open items the card keeps the 4 most severe, still says "7 open", and adds "+3 more
    // in the portal". With exactly 4 nothing is cut and moreText stays empty.
    if (result.items.size() > itemsPerCard) {
        result.items.resize(itemsPerCard);
        result.severities.resize(itemsPerCard);
        result.moreText = QStringLiteral("+%1 more in the portal").arg(provider.open.size() - itemsPerCard);
    }
    return result;
}

QString cardAccessibleName(const Card &card)
{
    return card.name + QStringLiteral(", ") + card.countText;
}

QString cardAccessibleDescription(const Card &card)
{
    return QStringLiteral("Most severe: ") + label(card.worst);
}

QString itemAccessibleName(const OpenItem &item, Severity severity)
{
    return pillText(severity) + QStringLiteral(": ") + item.title;
}

// Falls back only when the item has no address at all; the result is none when the provider has no
// page either.
std::optional<QString> itemAddress(const OpenItem &item, const Provider &provider)
{
    return item.url ? item.url : provider.page;
}

// Takes the list by value because the providers are moved out of it into the result.
QList<Provider> gridOrder(QList<Provider> monitored)
{
    // Each name is normalised once, not in every comparison.
    std::vector<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(size_t(monitored.size()));
    for (qsizetype index = 0; index < monitored.size(); ++index)
        keys.emplace_back(monitored.at(index).name.normalized(QString::NormalizationForm_C).toUcs4(), index);
    // Compares names by code point, so upper case sorts before lower case ("Zeta" before "alpha")
    // whatever the user's locale. Composing the characters first gives an accented letter one
    // place however it was encoded. Equal names keep the store's order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Provider> ordered;
    ordered.reserve(monitored.size());
    // Each index occurs once among the keys, so no provider is read after it was moved from.
    for (const auto &key : keys)
        ordered.append(std::move(monitored[key.second]));
    return ordered;
}

// The state is text from the service, hence the final fallback: a word not listed here gives the
// neutral colour and not green.
Colour dot(const Provider &provider)
{
    if (provider.state == QLatin1String("incident"))
        return severityColour(worst(provider));
    if (provider.state == QLatin1String("feed_down"))
        return Colour::orange;
    if (provider.state == QLatin1String("operational"))
        return Colour::green;
    return Colour::secondary;
}

QString tooltip(const Provider &provider)
{
    // The last error comes first whatever the state is, so this text can come straight from
    // outside the program; StatusCommand::text filters it before printing.
    if (provider.lastError)
        return *provider.lastError;
    if (provider.state == QLatin1String("incident"))
        return openText(provider.open.size());
    return QStringLiteral("Operational");
}

QString stateInWords(const Provider &provider)
{
    QString state;
    if (provider.state == QLatin1String("incident"))
        state = label(worst(provider)) + QStringLiteral(" incident, ") + openText(provider.open.size());
    else if (provider.state == QLatin1String("feed_down"))
        state = QStringLiteral("Status feed unreachable");
    else if (provider.state == QLatin1String("operational"))
        state = QStringLiteral("Operational");
    else
        state = QStringLiteral("Status unknown");
    // Unlike tooltip(), the error is added to the state and does not replace it: "Operational.
    // Last error: timeout". An empty error adds nothing.
    if (provider.lastError && !provider.lastError->isEmpty())
        state += QStringLiteral(". Last error: ") + *provider.lastError;
    return state;
}

PanelSection::Middle middle(bool configured, bool signedIn)
{
    using PanelSection::Middle;
    if (!configured)
        return Middle::Configuration;
    return signedIn ? Middle::Content : Middle::SignIn;
}

QString providersChevron(bool showAll)
{
    return showAll ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QString providersToolTip(bool showAll)
{
    return showAll ? QStringLiteral("Hide the providers") : QStringLiteral("Show every monitored provider");
}

// A failure keeps the bar up even when no release is known, so that its message can be read and
// dismissed; failureButton() then offers "OK", as there is nothing to retry.
bool showsUpdateBar(const std::optional<Release> &available, const Phase &phase)
{
    switch (phase.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::checking:
        return available.has_value();
    case Phase::Kind::downloading:
    case Phase::Kind::installing:
    case Phase::Kind::failed:
        return true;
    }
    Q_UNREACHABLE();
}

// Does not look at whether a release exists. In the idle and checking phases the Release row has
// something to show only if showsUpdateBar() said yes, so that has to be asked first.
PanelSection::UpdateRow updateRow(const Phase &phase)
{
    using PanelSection::UpdateRow;
    switch (phase.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::checking:
        return UpdateRow::Release;
    case Phase::Kind::downloading:
    case Phase::Kind::installing:
        return UpdateRow::Progress;
    case Phase::Kind::failed:
        return UpdateRow::Failure;
    }
    Q_UNREACHABLE();
}

QString releaseTitle(const Release &release)
{
    return QStringLiteral("Version ") + release.version + QStringLiteral(" is available");
}

// Notes made of white space only count as none, so a view need only test the optional and never
// lays out an empty block.
std::optional<QString> releaseNotes(const Release &release)
{
    if (!release.notes)
        return std::nullopt;
    const QString notes = release.notes->trimmed();
    return notes.isEmpty() ? std::nullopt : std::optional(notes);
}

QString installTitle(bool canSelfUpdate)
{
    return canSelfUpdate ? QStringLiteral("Install update") : QStringLiteral("Download");
}

// Any phase but installing reads as downloading, so the text is meaningful only where updateRow()
// gives Progress.
QString progressText(const Phase &phase)
{
    return phase.kind == Phase::Kind::installing ? QStringLiteral("Installing update…")
                                                 : QStringLiteral("Downloading update…");
}

QString failureButton(const std::optional<Release> &available)
{
    return available ? QStringLiteral("Retry") : QStringLiteral("OK");
}

bool refreshEnabled(bool signedIn, bool busy)
{
    return signedIn && !busy;
}

bool portalEnabled(bool configured)
{
    return configured;
}

// Nothing ranks above critical, so its option says "only" where the others say "and above".
QString notifyOption(Severity severity)
{
    return severity == Severity::critical ? QStringLiteral("Critical only")
                                          : label(severity) + QStringLiteral(" and above");
}

// The spaces of the subject are already percent-encoded in the literal, while the address and the
// version are put in as they come. Version 1.2.0 gives a subject ending in "Linux%201.2.0".
QString supportMailAddress(const QString &email, const QString &version)
{
    return QStringLiteral("mailto:") + email + QStringLiteral("?subject=Quorvane%20for%20Linux%20") + version;
}

// Both separators of the gear menu share one name, so "separator" does not single out a line.
QString lineName(MenuLine line)
{
    switch (line) {
    case MenuLine::signedInAs:
        return QStringLiteral("signedInAs");
    case MenuLine::notifyFloor:
        return QStringLiteral("notifyFloor");
    case MenuLine::notifyResolved:
        return QStringLiteral("notifyResolved");
    case MenuLine::testNotification:
        return QStringLiteral("testNotification");
    case MenuLine::separator:
        return QStringLiteral("separator");
    case MenuLine::visitWebsite:
        return QStringLiteral("visitWebsite");
    case MenuLine::contactSupport:
        return QStringLiteral("contactSupport");
    case MenuLine::checkForUpdates:
        return QStringLiteral("checkForUpdates");
    case MenuLine::version:
        return QStringLiteral("version");
    case MenuLine::copyDiagnostics:
        return QStringLiteral("copyDiagnostics");
    case MenuLine::launchAtLogin:
        return QStringLiteral("launchAtLogin");
    case MenuLine::signOut:
        return QStringLiteral("signOut");
    case MenuLine::quit:
        return QStringLiteral("quit");
    }
    Q_UNREACHABLE();
}

QString optionName(Severity severity)
{
    return QStringLiteral("notifyFloor.") + severityName(severity);
}

QList<MenuItem> gearMenu(const GearState &state)
{
    // The defaults describe a plain enabled line; info lines pass false for enabled, since they
    // only tell something and cannot be chosen.
    const auto item = [](MenuLine line, MenuItem::Kind kind, const QString &text = {}, bool enabled = true,
                         bool checked = false) {
        MenuItem result;
        result.line = line;
        result.kind = kind;
        result.text = text;
        result.enabled = enabled;
        result.checked = checked;
        return result;
    };
    using Kind = MenuItem::Kind;
    using Line = MenuLine;

    QList<MenuItem> items;
    // Depends on the user name alone, while "Sign out" below depends on signedIn, so either line
    // can appear without the other.
    if (state.username)
        items.append(item(Line::signedInAs, Kind::info, QStringLiteral("Signed in as ") + *state.username, false));
    // Kept in a variable because its options must be filled in before the copy is appended to the
    // list.
    MenuItem floor = item(Line::notifyFloor, Kind::choice, QStringLiteral("Notify me about"));
    // Most severe first.
    for (auto severity = allSeverities.rbegin(); severity != allSeverities.rend(); ++severity)
        floor.options.append({*severity, notifyOption(*severity), *severity == state.notifyFloor});
    items.append(floor);
    items.append(
        item(Line::notifyResolved, Kind::toggle, QStringLiteral("Notify when resolved"), true, state.notifyResolved));
    items.append(item(Line::testNotification, Kind::action, QStringLiteral("Send a test notification")));
    items.append(item(Line::separator, Kind::separator));
    items.append(item(Line::visitWebsite, Kind::action, QStringLiteral("Visit ") + state.websiteHost));
    items.append(item(Line::contactSupport, Kind::action,
                      QStringLiteral("Contact support (") + state.supportEmail + QLatin1Char(')')));
    // The wording follows the phase but the enabling follows updaterBusy, so the line can be
    // disabled and still read "Check for updates".
    items.append(item(Line::checkForUpdates, Kind::action,
                      state.phase.kind == Phase::Kind::checking ? QStringLiteral("Checking for updates…")
                                                                : QStringLiteral("Check for updates"),
                      !state.updaterBusy));
    items.append(item(Line::version, Kind::info, QStringLiteral("Version ") + state.currentVersion, false));
    items.append(item(Line::copyDiagnostics, Kind::action, QStringLiteral("Copy diagnostics")));
    items.append(item(Line::launchAtLogin, Kind::toggle, QStringLiteral("Launch at login"), true, state.launchAtLogin));
    items.append(item(Line::separator, Kind::separator));
    if (state.signedIn)
        items.append(item(Line::signOut, Kind::action, QStringLiteral("Sign out")));
    items.append(item(Line::quit, Kind::action, QStringLiteral("Quit Quorvane")));
    return items;
}

} // namespace Presenters
