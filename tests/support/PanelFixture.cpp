/*
 * Puts the real panel window over a store built on fakes and shows the PanelState a test keeps in
 * `state`. The constructor fills the fakes, then makes the store that reads them, then the panel,
 * whose model fetches `state` through a callback. A test calls open(), then changes `state` and
 * calls apply(); the lookups walk the window's visual tree by object name. The functions in
 * PanelStates build the states, mostly by taking a simpler one and changing a few fields.
 */
#include "PanelFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

PanelFixture::PanelFixture(const QByteArray &configJson, std::shared_ptr<WebAuthSession> webAuth,
                           const std::optional<QString> &storedRefreshToken)
    : state(PanelStates::signedOut())
{
    // The file and the token have to be in place before the store is made below, since the store
    // starts from them. An empty `configJson` writes no file.
    if (!configJson.isEmpty())
        fake.bundle->writeResource(QStringLiteral("config.json"), configJson);
    if (storedRefreshToken)
        fake.keychain->set(*storedRefreshToken, QStringLiteral("refresh_token"));
    Platform platform = fake.platform();
    platform.webAuth = std::move(webAuth);
    store = std::make_unique<StatusStore>(fake.configuration(), platform);
    // The panel gets a bare pointer to the store. The header declares `store` before `panel`, so
    // the panel is destroyed first and the pointer stays valid for its whole life.
    panel = std::make_unique<PanelController>(store.get(), *fake.shell, QStringLiteral(QUORVANE_PANEL_MODULE));
    // Returns a copy of `state` as it is at the time of the call, so a later change to `state`
    // needs apply() to be shown.
    panel->model()->setSource([this] { return state; });
}

// A refresh still in flight would resume into the destroyed store once its reply arrives.
PanelFixture::~PanelFixture()
{
    // The wait runs the event loop, which lets the reply arrive, and gives up after QTest's
    // default of five seconds. A destructor cannot report the result, so it is dropped.
    [[maybe_unused]] const bool ended = QTest::qWaitFor([this] { return !store->busy(); });
}

QByteArray PanelFixture::defaultConfig()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("clientId"), QStringLiteral("quorvane-tests")},
                                     {QStringLiteral("apiScope"), QStringLiteral("api://quorvane-tests/status.read")},
                                     {QStringLiteral("baseURL"), QStringLiteral("http://127.0.0.1:9")},
                                     {QStringLiteral("authority"), QStringLiteral("http://127.0.0.1:9")}})
        .toJson();
}

bool PanelFixture::open()
{
    panel->toggle(QRect());
    if (!panel->window() || !QTest::qWaitForWindowExposed(panel->window()))
        return false;
    // Comes after the wait for exposure because settle() returns at once for a window that is not
    // visible.
    settle();
    return true;
}

void PanelFixture::apply()
{
    panel->model()->update();
    settle();
}

void PanelFixture::settle()
{
    QQuickWindow *window = panel->window();
    if (!window || !window->isVisible())
        return;
    // Layouts settle over a few polish passes, each ending in a frame.
    for (int pass = 0; pass < 3; ++pass) {
        // The spy exists before the update is requested, so no frame is missed. A frame that does
        // not come costs one second and is no error, which bounds the whole call at about three
        // seconds.
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        frame.wait(1000);
    }
}

namespace {

// Through the visual tree: items made by loaders and repeaters need not be QObject children.
void collect(QQuickItem *root, const QString &objectName, QList<QQuickItem *> &found)
{
    // A parent is added before its children and siblings follow the order of childItems(). This
    // decides which of several items with one name item() returns.
    if (root->objectName() == objectName)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, objectName, found);
}

} // namespace

bool PanelFixture::gridGrown() const
{
    // The grid's frame animates its height up to the height of the cells' grid inside it.
    const QQuickItem *frame = item(QStringLiteral("providerGrid"));
    if (!frame || frame->childItems().isEmpty())
        return false;
    // The implicit height is where the animation ends. Zero means the cells are not laid out yet
    // and must not count as grown; the exact comparison keeps a frame that is a fraction short
    // from passing.
    const qreal full = frame->childItems().first()->implicitHeight();
    return full > 0 && frame->height() == full;
}

bool PanelFixture::showAllProviders()
{
    // The toggle flips the setting, so it is called only when the setting is off; a second call of
    // this method leaves the grid open.
    if (!panel->model()->showAll())
        panel->model()->toggleShowAll();
    if (!QTest::qWaitFor([this] { return gridGrown(); }))
        return false;
    settle();
    return true;
}

qreal PanelFixture::scrollToEnd()
{
    QQuickItem *flick = item(QStringLiteral("contentFlick"));
    // Content shorter than the view would give a negative end, so it is held at 0: 300 in a view
    // of 400 ends at 0, 900 at 500.
    const qreal end = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
    flick->setProperty("contentY", end);
    settle();
    return end;
}

QQuickItem *PanelFixture::item(const QString &objectName) const
{
    const QList<QQuickItem *> found = all(objectName);
    return found.isEmpty() ? nullptr : found.first();
}

QList<QQuickItem *> PanelFixture::all(const QString &objectName) const
{
    QList<QQuickItem *> found;
    if (panel->window())
        collect(panel->window()->contentItem(), objectName, found);
    return found;
}

QList<QQuickItem *> PanelFixture::items(const QString &objectName) const
{
    QList<QQuickItem *> found = all(objectName);
    found.removeIf([](const QQuickItem *item) { return !shows(item); });
    // Tree order need not be screen order, so the top left corners in the scene decide: by y, then
    // by x within a row. Items at the same point keep their tree order.
    std::stable_sort(found.begin(), found.end(), [](const QQuickItem *a, const QQuickItem *b) {
        const QPointF atA = a->mapToScene(QPointF());
        const QPointF atB = b->mapToScene(QPointF());
        return atA.y() != atB.y() ? atA.y() < atB.y() : atA.x() < atB.x();
    });
    return found;
}

QString PanelFixture::text(const QString &objectName) const
{
    // Looks only at the first item of that name, even if a later one is visible. The two markers
    // differ so that a failed comparison tells an absent item from a hidden one.
    const QQuickItem *found = item(objectName);
    if (!found)
        return QStringLiteral("<missing>");
    if (!shows(found))
        return QStringLiteral("<hidden>");
    return found->property("text").toString();
}

bool PanelFixture::shows(const QString &objectName) const
{
    return shows(item(objectName));
}

bool PanelFixture::shows(const QQuickItem *item)
{
    // A missing item arrives here as null from item(). Opacity and clipping are not looked at, so
    // a transparent or scrolled-away item still counts as shown.
    if (!item)
        return false;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return true;
}

namespace PanelStates {

OpenItem item(const QString &title, const std::optional<QString> &severity, const std::optional<QString> &url)
{
    // The struct takes the address before the severity, the reverse of the parameters. Both are
    // optional strings, so a swap would still compile.
    return OpenItem{title, url, severity};
}

Provider provider(const QString &name, const QString &state, const QList<OpenItem> &open)
{
    Provider result;
    // "Google Cloud" gets the key "googlecloud"; names that differ only in case or spaces would
    // share one key.
    result.key = name.toLower().remove(QLatin1Char(' '));
    result.name = name;
    result.page = QStringLiteral("https://status.example/") + result.key;
    result.state = state;
    result.open = open;
    return result;
}

StatusResponse document(const QList<Provider> &providers)
{
    StatusResponse status;
    // Reckoned from the clock at each call, so the age stays the same whenever the test runs.
    status.lastRun = QDateTime::currentDateTimeUtc().addSecs(-600).toString(Qt::ISODateWithMs);
    status.providers = providers;
    return status;
}

MeResponse account(const QString &orgName, bool channels)
{
    MeResponse me;
    me.account.orgName = orgName;
    me.setup.channels = channels;
    return me;
}

Release release(const std::optional<QString> &notes)
{
    return Release{QStringLiteral("1.5.0"), 31'457'280, QStringLiteral("00"), QStringLiteral("https://example/q.tgz"),
                   notes};
}

PanelState signedOut()
{
    // The other states start from this one, directly or through loading() and allOperational(), so
    // a change here reaches them too.
    PanelState state;
    state.configured = true;
    state.currentVersion = QStringLiteral("1.4.2");
    state.canSelfUpdate = true;
    return state;
}

PanelState unconfigured()
{
    PanelState state = signedOut();
    state.configured = false;
    return state;
}

PanelState loading()
{
    // Leaves `status` and `me` untouched: signed in and busy, with nothing received yet.
    PanelState state = signedOut();
    state.signedIn = true;
    state.busy = true;
    state.username = QStringLiteral("ada@contoso.example");
    return state;
}

PanelState allOperational(int providers)
{
    static const QStringList names{
        QStringLiteral("AWS"),        QStringLiteral("Azure"),        QStringLiteral("Google Cloud"),
        QStringLiteral("Cloudflare"), QStringLiteral("GitHub"),       QStringLiteral("Atlassian"),
        QStringLiteral("Okta"),       QStringLiteral("Slack"),        QStringLiteral("Zoom"),
        QStringLiteral("Fastly"),     QStringLiteral("DigitalOcean"), QStringLiteral("Heroku")};
    PanelState state = loading();
    state.busy = false;
    QList<Provider> list;
    // The default of 10 takes the names from AWS to Fastly. Past the twelve names a number padded
    // to three digits follows, so index 12 becomes "Provider 012".
    for (int index = 0; index < providers; ++index) {
        const QString name =
            index < names.size() ? names[index] : QStringLiteral("Provider %1").arg(index, 3, 10, QLatin1Char('0'));
        list.append(provider(name, QStringLiteral("operational")));
    }
    state.status = document(list);
    state.me = account(QStringLiteral("Contoso"), true);
    return state;
}

PanelState incidents()
{
    PanelState state = allOperational();
    // A reference into `state`, so the edits below change the result itself. They reach index 8
    // and need at least nine providers; the default gives ten. Google Cloud, Atlassian, Slack and
    // Fastly stay operational.
    QList<Provider> &providers = state.status->providers;
    QList<OpenItem> twelve;
    for (int index = 1; index <= 12; ++index)
        twelve.append(item(QStringLiteral("Elevated error rates in region %1").arg(index), QStringLiteral("minor")));
    // Index 6 is "region 7", so the one critical item lies in the middle of the twelve minor ones.
    // Its capital letter, like that of "Major" below, differs from the lower-case severities
    // around it.
    twelve[6].severity = QStringLiteral("Critical");
    providers[0].state = QStringLiteral("incident");
    providers[0].open = twelve;
    providers[1].state = QStringLiteral("incident");
    providers[1].open = {item(QStringLiteral("Degraded virtual machine starts"), QStringLiteral("minor")),
                         item(QStringLiteral("Portal sign-in failures"), QStringLiteral("critical")),
                         item(QStringLiteral("Slow blob storage in West Europe"), QStringLiteral("minor")),
                         item(QStringLiteral("Queued deployments"), QStringLiteral("Major")),
                         item(QStringLiteral("Scheduled maintenance"), QStringLiteral("info"))};
    providers[3].state = QStringLiteral("incident");
    providers[3].open = {
        item(QStringLiteral("DNS resolution delays"), QStringLiteral("info")),
        item(QStringLiteral("Dashboard analytics lag behind by about twenty minutes for some zones"), std::nullopt),
        item(QStringLiteral("Cache purge delays"), QStringLiteral("info")),
        item(QStringLiteral("Workers deploys slow"), QStringLiteral("info"))};
    providers[4].state = QStringLiteral("feed_down");
    providers[4].lastError = QStringLiteral("Status feed answered HTTP 503");
    providers[6].state = QStringLiteral("maintenance");
    providers[8].state = QStringLiteral("disabled");
    return state;
}

PanelState errorWithNudge()
{
    PanelState state = allOperational();
    state.error = QStringLiteral("The monitoring service is unavailable (HTTP 503). Will retry automatically.");
    // Replaces the account from allOperational(), which has channels. The providers stay in
    // `status`, so the error stands beside a full document.
    state.me = account(QStringLiteral("Contoso"), false);
    return state;
}

PanelState updateAvailable()
{
    PanelState state = allOperational();
    state.available = release(QStringLiteral("Faster panel.\nQuieter notifications."));
    return state;
}

PanelState updateFailed()
{
    PanelState state = allOperational();
    // The release stays available next to the failed phase, and unlike in updateAvailable() it has
    // no notes.
    state.available = release(std::nullopt);
    state.phase =
        Phase{Phase::Kind::failed, QStringLiteral("The update's signature does not match this app's signing team.")};
    return state;
}

} // namespace PanelStates
