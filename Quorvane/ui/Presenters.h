#pragma once

#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "update/Updater.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Every text, colour and visibility rule of the tray item and the panel, as plain functions of
// the store's state. The views only lay these out.
namespace Presenters {

using Status = std::optional<StatusResponse>;

// Semantic colours; the views map them to the palette of the light or dark appearance.
enum class Colour { primary, secondary, green, blue, orange, red };
[[nodiscard]] QString colourName(Colour colour);

// Severity colour shared by pills, card counts, stripes and dots.
[[nodiscard]] Colour severityColour(Severity severity);
// INFO, MINOR, MAJOR, CRITICAL.
[[nodiscard]] QString pillText(Severity severity);

// Header.
[[nodiscard]] Colour headerColour(bool signedIn, const Status &status);
[[nodiscard]] QString headline(bool signedIn, const Status &status);
[[nodiscard]] QString subline(bool signedIn, const Status &status, const std::optional<MeResponse> &me,
                              const QDateTime &now = QDateTime::currentDateTimeUtc());
// The setup nudge shows while the organisation has no alert channel.
[[nodiscard]] bool showsNudge(const std::optional<MeResponse> &me);
// "No open incidents" shows only once a document has arrived.
[[nodiscard]] bool showsNoIncidents(const Status &status);

// Incident cards, one per provider with incidents, in the store's order.
inline constexpr qsizetype itemsPerCard = 4;
struct Card
{
    QString key;
    QString name;
    Severity worst = Severity::info;
    QString countText;               // "3 open"
    QList<OpenItem> items;           // most severe first, at most four
    std::optional<QString> moreText; // "+3 more in the portal"
};
[[nodiscard]] QList<OpenItem> sortedItems(const Provider &provider);
[[nodiscard]] Card card(const Provider &provider);
// Where a click on an item row goes: the item's page, else the provider's.
[[nodiscard]] std::optional<QString> itemAddress(const OpenItem &item, const Provider &provider);

// Provider grid.
[[nodiscard]] QList<Provider> gridOrder(QList<Provider> monitored);
[[nodiscard]] Colour dot(const Provider &provider);
[[nodiscard]] QString tooltip(const Provider &provider);

// The middle of the panel: a missing configuration wins, then the sign-in state.
enum class Middle { configuration, signIn, content };
[[nodiscard]] Middle middle(bool configured, bool signedIn);
[[nodiscard]] QString providersChevron(bool showAll);

// Update bar: shown while a release is known or an install is running or has failed; the row
// follows the phase alone.
enum class UpdateRow { release, progress, failure };
[[nodiscard]] bool showsUpdateBar(const std::optional<Release> &available, const Phase &phase);
[[nodiscard]] UpdateRow updateRow(const Phase &phase);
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

// One option of a choice submenu; the current one is checked.
struct MenuOption
{
    QString id;
    QString text;
    bool checked = false;

    friend bool operator==(const MenuOption &, const MenuOption &) = default;
};

struct MenuItem
{
    enum class Kind { info, action, toggle, choice, separator };
    QString id;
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
