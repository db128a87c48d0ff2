#pragma once

#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "store/Summaries.h"
#include "ui/PanelParts.h"
#include "update/Updater.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Every text, colour and visibility rule of the tray item and the panel, as plain functions of
// the store's state. The views only lay these out.
namespace Presenters {

using Status = std::optional<StatusResponse>;
using Summaries::Summary;

// Semantic colours; the views map them to the palette of the light or dark appearance.
enum class Colour { primary, secondary, green, blue, orange, red };
[[nodiscard]] QString colourName(Colour colour);

// The panel's fixed words; the status command prints the same ones.
[[nodiscard]] PanelTexts panelTexts();
// "3 open": a provider's open items.
[[nodiscard]] QString openText(qint64 open);

// Severity colour shared by pills, card counts, stripes and dots.
[[nodiscard]] Colour severityColour(Severity severity);
// INFO, MINOR, MAJOR, CRITICAL.
[[nodiscard]] QString pillText(Severity severity);

// Header, from the summary of the store's state or, where none is at hand, from the state itself.
[[nodiscard]] Colour headerColour(const Summary &summary);
[[nodiscard]] Colour headerColour(bool signedIn, const Status &status);
[[nodiscard]] QString headline(const Summary &summary);
[[nodiscard]] QString headline(bool signedIn, const Status &status);
[[nodiscard]] QString subline(const Summary &summary, const Status &status, const std::optional<MeResponse> &me,
                              const QDateTime &now = QDateTime::currentDateTimeUtc());
[[nodiscard]] QString subline(bool signedIn, const Status &status, const std::optional<MeResponse> &me,
                              const QDateTime &now = QDateTime::currentDateTimeUtc());
// The setup nudge shows while the organisation has no alert channel.
[[nodiscard]] bool showsNudge(const std::optional<MeResponse> &me);
// "No open incidents" shows only once a document has arrived.
[[nodiscard]] bool showsNoIncidents(const Summary &summary);
[[nodiscard]] bool showsNoIncidents(const Status &status);

// Tray item: the count drawn into the icon, and its tooltip, which names the open incidents.
[[nodiscard]] QString trayCount(qint64 openCount);
[[nodiscard]] QString trayToolTip(const Summary &summary);

// Incident cards, one per provider with incidents, in the store's order.
inline constexpr qsizetype itemsPerCard = 4;
struct Card
{
    QString key;
    QString name;
    Severity worst = Severity::info;
    QString countText; // "3 open"
    QList<OpenItem> items; // most severe first, at most four
    QList<Severity> severities; // of each of items
    std::optional<QString> moreText; // "+3 more in the portal"
};
[[nodiscard]] Card card(const Provider &provider);
// What assistive tools read for a card and for one of its item rows: the severity in words as
// well, never by colour alone.
[[nodiscard]] QString cardAccessibleName(const Card &card);
[[nodiscard]] QString cardAccessibleDescription(const Card &card);
[[nodiscard]] QString itemAccessibleName(const OpenItem &item, Severity severity);
// Where a click on an item row goes: the item's page, else the provider's.
[[nodiscard]] std::optional<QString> itemAddress(const OpenItem &item, const Provider &provider);

// Provider grid.
[[nodiscard]] QList<Provider> gridOrder(QList<Provider> monitored);
[[nodiscard]] Colour dot(const Provider &provider);
[[nodiscard]] QString tooltip(const Provider &provider);
// The state the dot shows, in words, for those who cannot see the colour; with the last error
// when there is one.
[[nodiscard]] QString stateInWords(const Provider &provider);

// The middle of the panel: a missing configuration wins, then the sign-in state.
[[nodiscard]] PanelSection::Middle middle(bool configured, bool signedIn);
[[nodiscard]] QString providersChevron(bool showAll);
[[nodiscard]] QString providersToolTip(bool showAll);

// Update bar: shown while a release is known or an install is running or has failed; the row
// follows the phase alone.
[[nodiscard]] bool showsUpdateBar(const std::optional<Release> &available, const Phase &phase);
[[nodiscard]] PanelSection::UpdateRow updateRow(const Phase &phase);
[[nodiscard]] QString releaseTitle(const Release &release);
// The notes without surrounding white space; none when nothing is left.
[[nodiscard]] std::optional<QString> releaseNotes(const Release &release);
[[nodiscard]] QString installTitle(bool canSelfUpdate);
[[nodiscard]] QString progressText(const Phase &phase);
[[nodiscard]] QString failureButton(const std::optional<Release> &available);

// Footer and gear menu.
[[nodiscard]] bool refreshEnabled(bool signedIn, bool busy);
[[nodiscard]] bool portalEnabled(bool configured);
[[nodiscard]] QString notifyOption(Severity severity);
[[nodiscard]] QString supportMailAddress(const QString &email, const QString &version);

// One option of the notification floor's submenu; the current one is checked.
struct MenuOption
{
    Severity severity = Severity::major;
    QString text;
    bool checked = false;

    friend bool operator==(const MenuOption &, const MenuOption &) = default;
};

// The lines of the gear menu; those that act say what they do.
enum class MenuLine {
    signedInAs,
    notifyFloor,
    notifyResolved,
    testNotification,
    separator,
    visitWebsite,
    contactSupport,
    checkForUpdates,
    version,
    copyDiagnostics,
    launchAtLogin,
    signOut,
    quit,
};
// A name for each line, which the menu's actions carry as their object names.
[[nodiscard]] QString lineName(MenuLine line);
[[nodiscard]] QString optionName(Severity severity);

struct MenuItem
{
    enum class Kind { info, action, toggle, choice, separator };
    MenuLine line = MenuLine::quit;
    Kind kind = Kind::action;
    QString text;
    bool enabled = true;
    bool checked = false; // toggles
    QList<MenuOption> options; // choices

    friend bool operator==(const MenuItem &, const MenuItem &) = default;
};

struct GearState
{
    std::optional<QString> username; // none without a sign-in holder or a user name
    bool signedIn = false;
    Severity notifyFloor = Severity::major;
    bool notifyResolved = true;
    bool launchAtLogin = false;
    Phase phase;
    bool updaterBusy = false;
    QString currentVersion;
    QString websiteHost;
    QString supportEmail;
};
// The gear menu, top to bottom; lines that are not shown are left out.
[[nodiscard]] QList<MenuItem> gearMenu(const GearState &state);

} // namespace Presenters
