/*
 * Turns the state of the store and its updater into ready-made values for the panel and the gear
 * menu, and passes the user's actions back to the store. Signals from the store lead to
 * scheduleUpdate(), which queues one update(); that takes a PanelState from m_source, derives each
 * value from it and signals only those that changed. Actions mostly change the store alone, and
 * their effect comes back along the same path. While the panel is not viewed no update is queued
 * and the card and grid lists stay empty, so callers needing current values then must call
 * update() themselves.
 */
#include "ui/PanelModel.h"

#include "BuildSettings.h"
#include "cli/DiagnosticsCommand.h"
#include "store/StatusStore.h"
#include "store/Summaries.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>

using namespace Presenters;

namespace {

// Publishes a new value and its signal only when the value changed.
template <typename T>
void assign(PanelModel *model, T &member, T value, void (PanelModel::*changed)())
{
    if (member == value)
        return;
    // Stored before the signal, so a handler that reads the property gets the new value.
    member = std::move(value);
    Q_EMIT(model->*changed)();
}

QColor mix(const QColor &a, const QColor &b, qreal shareOfA)
{
    // With shareOfA 0.45, channels 0 and 240 give 0 + 240 * 0.55 = 132. Alpha is not mixed; the
    // result is opaque.
    const auto channel = [shareOfA](int of, int with) { return qRound(of * shareOfA + with * (1 - shareOfA)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

} // namespace

PanelState PanelState::of(const StatusStore &store)
{
    // A copy of the values, so one update() works from a single reading even if its signals lead
    // to changes in the store.
    PanelState state;
    state.configured = store.configured();
    state.signedIn = store.signedIn();
    state.busy = store.busy();
    state.error = store.error();
    state.status = store.status();
    state.me = store.me();
    // A store may have no Auth, and then there is no username. The updater below is used without a
    // check and must exist.
    state.username = store.auth() ? store.auth()->username() : std::nullopt;
    state.notifyFloor = store.notifyFloor();
    state.notifyResolved = store.notifyResolved();
    state.launchAtLogin = store.launchAtLogin();
    const Updater &updater = *store.updater();
    state.available = updater.available();
    state.phase = updater.phase();
    state.updaterBusy = updater.busy();
    state.canSelfUpdate = updater.canSelfUpdate();
    state.currentVersion = updater.currentVersion();
    return state;
}

PanelModel::PanelModel(StatusStore *store, DesktopShell &shell, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_shell(shell)
    , m_source([store] { return PanelState::of(*store); })
{
    // These signals share one type, which lets a single loop connect them.
    for (const auto changed :
         {&StatusStore::statusChanged, &StatusStore::meChanged, &StatusStore::errorChanged,
          &StatusStore::signedInChanged, &StatusStore::busyChanged, &StatusStore::notifyFloorChanged,
          &StatusStore::notifyResolvedChanged, &StatusStore::launchAtLoginChanged}) {
        connect(store, changed, this, &PanelModel::scheduleUpdate);
    }
    if (store->auth())
        connect(store->auth(), &Auth::usernameChanged, this, &PanelModel::scheduleUpdate);
    connect(store->updater(), &Updater::availableChanged, this, &PanelModel::scheduleUpdate);
    connect(store->updater(), &Updater::phaseChanged, this, &PanelModel::scheduleUpdate);
    update();
}

void PanelModel::setSource(std::function<PanelState()> source)
{
    // Only reading is redirected: store signals still trigger updates, now from the new source,
    // and actions still go to the store.
    m_source = std::move(source);
    update();
}

Theme PanelModel::themeFor(const QPalette &palette, const QFont &font)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // Judged by contrast, not by a fixed limit: text lighter than its background means a dark
    // theme.
    const bool dark = window.lightness() < text.lightness();
    // Brighter on dark backgrounds, deeper on light ones, so each keeps its contrast.
    const auto named = [dark](const char *light, const char *onDark) {
        return QColor(QString::fromLatin1(dark ? onDark : light));
    };
    // Takes the active group, so the controls keep their colours when the window loses the focus.
    const auto role = [&palette](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };
    // ControlColours is filled by position below, so the order must match its fields.
    Theme theme;
    // The palette for the controls, which would otherwise not follow a change of the application's.
    theme.palette = ControlColours{
        role(QPalette::Window), role(QPalette::WindowText), role(QPalette::Base), role(QPalette::AlternateBase),
        role(QPalette::Text), role(QPalette::Button), role(QPalette::ButtonText), role(QPalette::Light),
        role(QPalette::Midlight), role(QPalette::Mid), role(QPalette::Dark), role(QPalette::Shadow),
        role(QPalette::Highlight), role(QPalette::HighlightedText), role(QPalette::ToolTipBase),
        role(QPalette::ToolTipText), role(QPalette::PlaceholderText),
        // Many desktop palettes draw disabled button titles in the
        // enabled colour; halfway to the button's colour always reads
        // as unavailable.
        mix(role(QPalette::ButtonText), role(QPalette::Button), 0.45)};
    theme.window = window;
    theme.primary = text;
    // For black text on white this gives 255 * 0.38, a grey of 97; the divider's share of 0.16
    // gives 214.
    theme.secondary = mix(text, window, 0.62);
    theme.divider = mix(text, window, 0.16);
    theme.green = named("#1e9447", "#3ecf6e");
    theme.blue = named("#1a6dd6", "#4c9dff");
    theme.orange = named("#d46b08", "#ffa033");
    theme.red = named("#d62c2c", "#ff5f57");
    // QFontInfo gives the pixel size of the font really used, also when it was set in points. A
    // base of 13 gives a headline of 14, captions of 12 and 11, and a pill of 10.
    const int base = QFontInfo(font).pixelSize();
    theme.headline = base + 1;
    theme.subheadline = base;
    theme.callout = base;
    theme.caption = base - 1;
    theme.caption2 = base - 2;
    theme.pill = base - 3;
    return theme;
}

QColor PanelModel::colour(Colour colour) const
{
    // Reads m_theme, so a new theme must be assigned before colours are looked up. There is no
    // default: a new Colour needs its own case, or it reaches Q_UNREACHABLE().
    switch (colour) {
    case Colour::primary:
        return m_theme.primary;
    case Colour::secondary:
        return m_theme.secondary;
    case Colour::green:
        return m_theme.green;
    case Colour::blue:
        return m_theme.blue;
    case Colour::orange:
        return m_theme.orange;
    case Colour::red:
        return m_theme.red;
    }
    Q_UNREACHABLE();
}

void PanelModel::setViewed(bool viewed)
{
    if (viewed == m_viewed)
        return;
    // Set before update(), which fills the lists only while m_viewed is true.
    m_viewed = viewed;
    if (viewed) {
        update();
        return;
    }
    // Nothing that grows with the document stays behind the view.
    m_cards.setRows({});
    m_cells.setRows({});
}

void PanelModel::scheduleUpdate()
{
    // Several signals in a row share one queued update. It runs from the event loop, after the
    // code that raised them has returned.
    if (m_updateScheduled || !m_viewed)
        return;
    m_updateScheduled = true;
    QMetaObject::invokeMethod(this, &PanelModel::update, Qt::QueuedConnection);
}

void PanelModel::update()
{
    // Cleared first, so a change signalled while this runs queues another update. A direct call
    // does not withdraw a queued one; that one runs too and publishes only what has changed since.
    m_updateScheduled = false;
    const PanelState state = m_source();
    const Summaries::Summary summary = Summaries::Summary::of(state.status, state.signedIn);

    // The theme goes first, because colour() reads it for the header, the cards and the grid
    // below.
    assign(this, m_theme, themeFor(QGuiApplication::palette(), QGuiApplication::font()), &PanelModel::themeChanged);
    assign(this, m_header,
           PanelHeader{summary.menuBarSymbol, colour(headerColour(summary)), headline(summary),
                       subline(summary, state.status, state.me), state.busy},
           &PanelModel::headerChanged);
    assign(this, m_middle, Presenters::middle(state.configured, state.signedIn), &PanelModel::middleChanged);
    // The sign-in panel and the error banner get the same error; a missing one becomes a false
    // flag and an empty text.
    assign(this, m_signInPanel,
           SignInState{m_pendingSignIns > 0, state.error.has_value(), state.error.value_or(QString())},
           &PanelModel::signInPanelChanged);
    assign(this, m_errorBanner, ErrorBannerState{state.error.has_value(), state.error.value_or(QString())},
           &PanelModel::errorBannerChanged);
    assign(this, m_showsNudge, Presenters::showsNudge(state.me), &PanelModel::showsNudgeChanged);
    assign(this, m_showsNoIncidents, Presenters::showsNoIncidents(summary), &PanelModel::showsNoIncidentsChanged);
    // Without this check, an update for the tray's menu would fill lists that setViewed(false) had
    // emptied.
    if (m_viewed) {
        m_cards.setRows(cardsOf(summary));
        m_cells.setRows(cellsOf(summary));
    }

    // Notes need an available update, and even then there may be none; the bar gets a flag beside
    // the text to tell.
    const std::optional<QString> notes = state.available ? releaseNotes(*state.available) : std::nullopt;
    assign(this, m_updateBar,
           UpdateBarState{showsUpdateBar(state.available, state.phase),
                          state.available ? releaseTitle(*state.available) : QString(), notes.has_value(),
                          notes.value_or(QString()), installTitle(state.canSelfUpdate), progressText(state.phase),
                          state.phase.message, failureButton(state.available)},
           &PanelModel::updateBarChanged);
    assign(this, m_updateRow, Presenters::updateRow(state.phase), &PanelModel::updateRowChanged);
    assign(this, m_footer, FooterState{refreshEnabled(state.signedIn, state.busy), portalEnabled(state.configured)},
           &PanelModel::footerChanged);

    // Built in full each time; assign() then compares the finished menu, so the signal goes out
    // only if a line really differs.
    GearState gear;
    gear.username = state.username;
    gear.signedIn = state.signedIn;
    gear.notifyFloor = state.notifyFloor;
    gear.notifyResolved = state.notifyResolved;
    gear.launchAtLogin = state.launchAtLogin;
    gear.phase = state.phase;
    gear.updaterBusy = state.updaterBusy;
    gear.currentVersion = state.currentVersion;
    gear.websiteHost = QString::fromUtf8(BuildSettings::websiteHost);
    gear.supportEmail = QString::fromUtf8(BuildSettings::supportEmail);
    assign(this, m_gearMenu, Presenters::gearMenu(gear), &PanelModel::gearMenuChanged);
}

QList<CardRow> PanelModel::cardsOf(const Summaries::Summary &summary) const
{
    QList<CardRow> cards;
    cards.reserve(summary.withIncidents.size());
    for (const Provider &provider : summary.withIncidents) {
        const Card card = Presenters::card(provider);
        // Filled by position, in the order of CardRow's fields. The items start empty and are
        // added below.
        CardRow row{card.key,
                    card.name,
                    card.countText,
                    colour(severityColour(card.worst)),
                    cardAccessibleName(card),
                    cardAccessibleDescription(card),
                    {},
                    card.moreText.has_value(),
                    card.moreText.value_or(QString())};
        // items and severities run in parallel: the severity at an index belongs to the item at
        // that index.
        for (qsizetype index = 0; index < card.items.size(); ++index) {
            const OpenItem &item = card.items.at(index);
            const Severity severity = card.severities.at(index);
            row.items.append(CardItemRow{item.title, pillText(severity), colour(severityColour(severity)),
                                         itemAddress(item, provider).value_or(QString()),
                                         itemAccessibleName(item, severity)});
        }
        cards.append(std::move(row));
    }
    return cards;
}

QList<GridCell> PanelModel::cellsOf(const Summaries::Summary &summary) const
{
    QList<GridCell> cells;
    cells.reserve(summary.monitored.size());
    // The order given here matters: if it changes, the grid model resets instead of updating cells
    // in place.
    for (const Provider &provider : gridOrder(summary.monitored)) {
        cells.append(GridCell{provider.key, provider.name, colour(dot(provider)), tooltip(provider),
                              provider.page.value_or(QString()), stateInWords(provider)});
    }
    return cells;
}

void PanelModel::signIn()
{
    // The returned task is dropped on purpose; QCoro starts a coroutine at once and it runs on
    // without its Task.
    runSignIn();
}

QCoro::Task<> PanelModel::runSignIn()
{
    // The model lives as long as the panel; the guard only covers the end of the process.
    const QPointer<PanelModel> self(this);
    // A count, not a flag, because sign-ins can overlap: with two running, the first to end leaves
    // 1 and the panel still shows one pending.
    ++m_pendingSignIns;
    update();
    co_await m_store->signIn();
    // The model may be gone after the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    --m_pendingSignIns;
    update();
}

void PanelModel::cancelSignIn()
{
    // Leaves m_pendingSignIns alone; runSignIn() lowers it when the awaited call returns.
    m_store->cancelSignIn();
}

void PanelModel::openPortal()
{
    m_store->openPortal();
}

void PanelModel::open(const QString &address)
{
    m_store->open(address);
}

void PanelModel::toggleShowAll()
{
    // update() does not touch this flag, so it survives refreshes, and each flip is a change that
    // needs its own signal.
    m_showAll = !m_showAll;
    Q_EMIT showAllChanged();
}

void PanelModel::install()
{
    m_store->updater()->install();
}

void PanelModel::retryOrDismiss()
{
    // With an update at hand this tries the install again; otherwise a default Phase replaces the
    // failed one and its message.
    if (m_store->updater()->available())
        install();
    else
        m_store->updater()->setPhase(Phase{});
}

void PanelModel::refresh()
{
    m_store->refresh();
}

void PanelModel::setNotifyFloor(Severity floor)
{
    // m_gearMenu is not changed here; it follows when the store's signal or a direct update()
    // brings the new value back.
    m_store->setNotifyFloor(floor);
}

void PanelModel::setNotifyResolved(bool on)
{
    m_store->setNotifyResolved(on);
}

void PanelModel::sendTestNotification()
{
    m_store->sendTestNotification();
}

void PanelModel::visitWebsite()
{
    m_store->open(QString::fromUtf8(BuildSettings::website));
}

void PanelModel::contactSupport()
{
    // The running version goes into the mail's address.
    m_store->open(
        supportMailAddress(QString::fromUtf8(BuildSettings::supportEmail), m_store->updater()->currentVersion()));
}

void PanelModel::checkForUpdates()
{
    m_store->updater()->check(true);
}

void PanelModel::copyDiagnostics()
{
    // Replaces whatever the clipboard held.
    QGuiApplication::clipboard()->setText(DiagnosticsCommand::text(*m_store, m_shell));
}

void PanelModel::setLaunchAtLogin(bool on)
{
    m_store->setLaunchAtLogin(on);
}

void PanelModel::signOut()
{
    m_store->signOut();
}

void PanelModel::quit()
{
    // Asks the event loop to end; this call itself returns first.
    QCoreApplication::quit();
}
