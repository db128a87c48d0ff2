#include "ui/Presenters.h"

#include "model/ISO.h"
#include "store/Summaries.h"

#include <algorithm>

namespace Presenters {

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

QString pillText(Severity severity)
{
    return label(severity).toUpper();
}

Colour headerColour(bool signedIn, const Status &status)
{
    if (!signedIn || !status)
        return Colour::secondary;
    if (const std::optional<Severity> worst = Summaries::worst(status))
        return severityColour(*worst);
    return Summaries::feedsDown(status).isEmpty() ? Colour::green : Colour::orange;
}

QString headline(bool signedIn, const Status &status)
{
    if (!signedIn)
        return QStringLiteral("Quorvane");
    if (!status)
        return QStringLiteral("Loading…");
    const qsizetype monitored = Summaries::monitored(status).size();
    if (const qsizetype incidents = Summaries::withIncidents(status).size(); incidents > 0)
        return QStringLiteral("%1 of %2 providers reporting incidents").arg(incidents).arg(monitored);
    if (const qsizetype down = Summaries::feedsDown(status).size(); down > 0)
        return QStringLiteral("Operational · %1 feed(s) unreachable").arg(down);
    return QStringLiteral("All %1 providers operational").arg(monitored);
}

QString subline(bool signedIn, const Status &status, const std::optional<MeResponse> &me, const QDateTime &now)
{
    if (!signedIn)
        return QStringLiteral("Sign in to see live cloud status");
    if (!status)
        return QStringLiteral("Loading your status…");
    QString text;
    if (me)
        text = me->account.orgName + QStringLiteral(" · ");
    const qint64 open = Summaries::openCount(status);
    text += QStringLiteral("Checked ") + ISO::ago(status->lastRun, now) + QStringLiteral(" · ")
        + QString::number(open) + QStringLiteral(" open incident") + (open == 1 ? QString() : QStringLiteral("s"));
    return text;
}

bool showsNudge(const std::optional<MeResponse> &me)
{
    return me && !me->setup.channels;
}

bool showsNoIncidents(const Status &status)
{
    return status && Summaries::withIncidents(status).isEmpty();
}

QList<OpenItem> sortedItems(const Provider &provider)
{
    QList<OpenItem> items = provider.open;
    std::stable_sort(items.begin(), items.end(), [](const OpenItem &a, const OpenItem &b) {
        return severityFromText(a.severity) > severityFromText(b.severity);
    });
    return items;
}

Card card(const Provider &provider)
{
    Card result{provider.key, provider.name, worst(provider),
                QString::number(provider.open.size()) + QStringLiteral(" open"), sortedItems(provider), std::nullopt};
    if (result.items.size() > itemsPerCard) {
        result.items.resize(itemsPerCard);
        result.moreText = QStringLiteral("+%1 more in the portal").arg(provider.open.size() - itemsPerCard);
    }
    return result;
}

std::optional<QString> itemAddress(const OpenItem &item, const Provider &provider)
{
    return item.url ? item.url : provider.page;
}

QList<Provider> gridOrder(QList<Provider> monitored)
{
    std::stable_sort(monitored.begin(), monitored.end(), [](const Provider &a, const Provider &b) {
        return a.name.normalized(QString::NormalizationForm_C).toUcs4()
            < b.name.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return monitored;
}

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
    if (provider.lastError)
        return *provider.lastError;
    if (provider.state == QLatin1String("incident"))
        return QString::number(provider.open.size()) + QStringLiteral(" open");
    return QStringLiteral("Operational");
}

Middle middle(bool configured, bool signedIn)
{
    if (!configured)
        return Middle::configuration;
    return signedIn ? Middle::content : Middle::signIn;
}

QString providersChevron(bool showAll)
{
    return showAll ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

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

UpdateRow updateRow(const Phase &phase)
{
    switch (phase.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::checking:
        return UpdateRow::release;
    case Phase::Kind::downloading:
    case Phase::Kind::installing:
        return UpdateRow::progress;
    case Phase::Kind::failed:
        return UpdateRow::failure;
    }
    Q_UNREACHABLE();
}

QString releaseTitle(const Release &release)
{
    return QStringLiteral("Version ") + release.version + QStringLiteral(" is available");
}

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

QString notifyOption(Severity severity)
{
    return severity == Severity::critical ? QStringLiteral("Critical only") : label(severity) + QStringLiteral(" and above");
}

QString supportMailAddress(const QString &email, const QString &version)
{
    return QStringLiteral("mailto:") + email + QStringLiteral("?subject=Quorvane%20for%20Mac%20") + version;
}

QList<MenuItem> gearMenu(const GearState &state)
{
    const auto item = [](const char *id, MenuItem::Kind kind, const QString &text = {}, bool enabled = true,
                         bool checked = false) {
        MenuItem result;
        result.id = QString::fromLatin1(id);
        result.kind = kind;
        result.text = text;
        result.enabled = enabled;
        result.checked = checked;
        return result;
    };
    using Kind = MenuItem::Kind;

    QList<MenuItem> items;
    if (state.username)
        items.append(item("signedInAs", Kind::info, QStringLiteral("Signed in as ") + *state.username, false));
    MenuItem floor = item("notifyFloor", Kind::choice, QStringLiteral("Notify me about"));
    // Most severe first.
    for (auto severity = allSeverities.rbegin(); severity != allSeverities.rend(); ++severity) {
        floor.options.append({QStringLiteral("notifyFloor.") + severityName(*severity), notifyOption(*severity),
                              *severity == state.notifyFloor});
    }
    items.append(floor);
    items.append(item("notifyResolved", Kind::toggle, QStringLiteral("Notify when resolved"), true, state.notifyResolved));
    items.append(item("testNotification", Kind::action, QStringLiteral("Send a test notification")));
    items.append(item("separator1", Kind::separator));
    items.append(item("visitWebsite", Kind::action, QStringLiteral("Visit ") + state.websiteHost));
    items.append(item("contactSupport", Kind::action,
                      QStringLiteral("Contact support (") + state.supportEmail + QLatin1Char(')')));
    items.append(item("checkForUpdates", Kind::action,
                      state.phase.kind == Phase::Kind::checking ? QStringLiteral("Checking for updates…")
                                                                : QStringLiteral("Check for updates"),
                      !state.updaterBusy));
    items.append(item("version", Kind::info, QStringLiteral("Version ") + state.currentVersion, false));
    items.append(item("launchAtLogin", Kind::toggle, QStringLiteral("Launch at login"), true, state.launchAtLogin));
    items.append(item("separator2", Kind::separator));
    if (state.signedIn)
        items.append(item("signOut", Kind::action, QStringLiteral("Sign out")));
    items.append(item("quit", Kind::action, QStringLiteral("Quit Quorvane")));
    return items;
}

} // namespace Presenters
