#include "ui/PanelModel.h"

#include "BuildSettings.h"
#include "store/StatusStore.h"
#include "store/Summaries.h"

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
    member = std::move(value);
    Q_EMIT(model->*changed)();
}

QColor mix(const QColor &a, const QColor &b, qreal shareOfA)
{
    const auto channel = [shareOfA](int of, int with) { return qRound(of * shareOfA + with * (1 - shareOfA)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The palette roles the controls draw with, under the names QML's palette uses.
constexpr std::pair<const char *, QPalette::ColorRole> controlRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"toolTipBase", QPalette::ToolTipBase},
    {"toolTipText", QPalette::ToolTipText},
    {"placeholderText", QPalette::PlaceholderText},
};

QString rowName(UpdateRow row)
{
    switch (row) {
    case UpdateRow::release:
        return QStringLiteral("release");
    case UpdateRow::progress:
        return QStringLiteral("progress");
    case UpdateRow::failure:
        return QStringLiteral("failure");
    }
    Q_UNREACHABLE();
}

QString middleName(Middle middle)
{
    switch (middle) {
    case Middle::configuration:
        return QStringLiteral("configuration");
    case Middle::signIn:
        return QStringLiteral("signIn");
    case Middle::content:
        return QStringLiteral("content");
    }
    Q_UNREACHABLE();
}

} // namespace

PanelState PanelState::of(const StatusStore &store)
{
    PanelState state;
    state.configured = store.configured();
    state.signedIn = store.signedIn();
    state.busy = store.busy();
    state.error = store.error();
    state.status = store.status();
    state.me = store.me();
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

PanelModel::PanelModel(StatusStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_source([store] { return PanelState::of(*store); })
{
    for (const auto changed : {&StatusStore::statusChanged, &StatusStore::meChanged, &StatusStore::errorChanged,
                               &StatusStore::signedInChanged, &StatusStore::busyChanged,
                               &StatusStore::notifyFloorChanged, &StatusStore::notifyResolvedChanged,
                               &StatusStore::launchAtLoginChanged}) {
        connect(store, changed, this, &PanelModel::update);
    }
    if (store->auth())
        connect(store->auth(), &Auth::usernameChanged, this, &PanelModel::update);
    connect(store->updater(), &Updater::availableChanged, this, &PanelModel::update);
    connect(store->updater(), &Updater::phaseChanged, this, &PanelModel::update);
    update();
}

void PanelModel::setSource(std::function<PanelState()> source)
{
    m_source = std::move(source);
    update();
}

QVariantMap PanelModel::themeFor(const QPalette &palette, const QFont &font)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const bool dark = window.lightness() < text.lightness();
    // Brighter on dark backgrounds, deeper on light ones, so each keeps its contrast.
    const auto named = [dark](const char *light, const char *onDark) {
        return QColor(QString::fromLatin1(dark ? onDark : light));
    };
    QVariantMap controls;
    for (const auto &[name, role] : controlRoles)
        controls.insert(QString::fromLatin1(name), palette.color(QPalette::Active, role));
    controls.insert(QStringLiteral("disabledText"), palette.color(QPalette::Disabled, QPalette::ButtonText));
    const int base = QFontInfo(font).pixelSize();
    return {
        // The palette for the controls, which would otherwise not follow a change of the application's.
        {QStringLiteral("palette"), controls},
        {QStringLiteral("window"), window},
        {QStringLiteral("primary"), text},
        {QStringLiteral("secondary"), mix(text, window, 0.62)},
        {QStringLiteral("divider"), mix(text, window, 0.16)},
        {QStringLiteral("green"), named("#1e9447", "#3ecf6e")},
        {QStringLiteral("blue"), named("#1a6dd6", "#4c9dff")},
        {QStringLiteral("orange"), named("#d46b08", "#ffa033")},
        {QStringLiteral("red"), named("#d62c2c", "#ff5f57")},
        {QStringLiteral("headline"), base + 1},
        {QStringLiteral("subheadline"), base},
        {QStringLiteral("callout"), base},
        {QStringLiteral("caption"), base - 1},
        {QStringLiteral("caption2"), base - 2},
        {QStringLiteral("pill"), base - 3},
    };
}

QColor PanelModel::colour(Colour colour) const
{
    return m_theme.value(colourName(colour)).value<QColor>();
}

void PanelModel::update()
{
    const PanelState state = m_source();

    assign(this, m_theme, themeFor(QGuiApplication::palette(), QGuiApplication::font()), &PanelModel::themeChanged);
    assign(this, m_header,
           QVariantMap{
               {QStringLiteral("symbol"), Summaries::menuBarSymbol(state.status, state.signedIn)},
               {QStringLiteral("colour"), colour(headerColour(state.signedIn, state.status))},
               {QStringLiteral("headline"), headline(state.signedIn, state.status)},
               {QStringLiteral("subline"), subline(state.signedIn, state.status, state.me)},
               {QStringLiteral("busy"), state.busy},
           },
           &PanelModel::headerChanged);
    assign(this, m_middle, middleName(Presenters::middle(state.configured, state.signedIn)), &PanelModel::middleChanged);
    assign(this, m_signInPanel,
           QVariantMap{
               {QStringLiteral("waiting"), m_pendingSignIns > 0},
               {QStringLiteral("showsError"), state.error.has_value()},
               {QStringLiteral("error"), state.error.value_or(QString())},
           },
           &PanelModel::signInPanelChanged);
    assign(this, m_errorBanner,
           QVariantMap{
               {QStringLiteral("shows"), state.error.has_value()},
               {QStringLiteral("text"), state.error.value_or(QString())},
           },
           &PanelModel::errorBannerChanged);
    assign(this, m_showsNudge, Presenters::showsNudge(state.me), &PanelModel::showsNudgeChanged);
    assign(this, m_showsNoIncidents, Presenters::showsNoIncidents(state.status), &PanelModel::showsNoIncidentsChanged);
    assign(this, m_cards, cardsOf(state), &PanelModel::cardsChanged);
    assign(this, m_cells, cellsOf(state), &PanelModel::cellsChanged);

    const std::optional<QString> notes = state.available ? releaseNotes(*state.available) : std::nullopt;
    assign(this, m_updateBar,
           QVariantMap{
               {QStringLiteral("shows"), showsUpdateBar(state.available, state.phase)},
               {QStringLiteral("row"), rowName(updateRow(state.phase))},
               {QStringLiteral("title"), state.available ? releaseTitle(*state.available) : QString()},
               {QStringLiteral("showsNotes"), notes.has_value()},
               {QStringLiteral("notes"), notes.value_or(QString())},
               {QStringLiteral("installTitle"), installTitle(state.canSelfUpdate)},
               {QStringLiteral("progress"), progressText(state.phase)},
               {QStringLiteral("failure"), state.phase.message},
               {QStringLiteral("failureButton"), failureButton(state.available)},
           },
           &PanelModel::updateBarChanged);
    assign(this, m_footer,
           QVariantMap{
               {QStringLiteral("refreshEnabled"), refreshEnabled(state.signedIn, state.busy)},
               {QStringLiteral("portalEnabled"), portalEnabled(state.configured)},
           },
           &PanelModel::footerChanged);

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

QVariantList PanelModel::cardsOf(const PanelState &state) const
{
    QVariantList cards;
    for (const Provider &provider : Summaries::withIncidents(state.status)) {
        const Card card = Presenters::card(provider);
        QVariantList items;
        for (const OpenItem &item : card.items) {
            const Severity severity = severityFromText(item.severity);
            items.append(QVariantMap{
                {QStringLiteral("title"), item.title},
                {QStringLiteral("pill"), pillText(severity)},
                {QStringLiteral("colour"), colour(severityColour(severity))},
                {QStringLiteral("address"), itemAddress(item, provider).value_or(QString())},
                // The severity in words as well, never by colour alone.
                {QStringLiteral("accessibleName"), pillText(severity) + QStringLiteral(": ") + item.title},
            });
        }
        cards.append(QVariantMap{
            {QStringLiteral("key"), card.key},
            {QStringLiteral("name"), card.name},
            {QStringLiteral("count"), card.countText},
            {QStringLiteral("colour"), colour(severityColour(card.worst))},
            {QStringLiteral("accessibleName"), card.name + QStringLiteral(", ") + card.countText},
            {QStringLiteral("accessibleDescription"), QStringLiteral("Most severe: ") + label(card.worst)},
            {QStringLiteral("items"), items},
            {QStringLiteral("showsMore"), card.moreText.has_value()},
            {QStringLiteral("more"), card.moreText.value_or(QString())},
        });
    }
    return cards;
}

QVariantList PanelModel::cellsOf(const PanelState &state) const
{
    QVariantList cells;
    for (const Provider &provider : gridOrder(Summaries::monitored(state.status))) {
        cells.append(QVariantMap{
            {QStringLiteral("key"), provider.key},
            {QStringLiteral("name"), provider.name},
            {QStringLiteral("dot"), colour(dot(provider))},
            {QStringLiteral("tooltip"), tooltip(provider)},
            {QStringLiteral("page"), provider.page.value_or(QString())},
        });
    }
    return cells;
}

void PanelModel::signIn()
{
    runSignIn();
}

QCoro::Task<> PanelModel::runSignIn()
{
    // The model lives as long as the panel; the guard only covers the end of the process.
    const QPointer<PanelModel> self(this);
    ++m_pendingSignIns;
    update();
    co_await m_store->signIn();
    if (!self)
        co_return;
    --m_pendingSignIns;
    update();
}

void PanelModel::cancelSignIn()
{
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
    m_showAll = !m_showAll;
    Q_EMIT showAllChanged();
}

void PanelModel::install()
{
    m_store->updater()->install();
}

void PanelModel::retryOrDismiss()
{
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
    m_store->open(supportMailAddress(QString::fromUtf8(BuildSettings::supportEmail),
                                     m_store->updater()->currentVersion()));
}

void PanelModel::checkForUpdates()
{
    m_store->updater()->check(true);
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
    QCoreApplication::quit();
}
