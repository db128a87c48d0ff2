#pragma once

#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "ui/Presenters.h"
#include "update/Updater.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class StatusStore;

// Everything the panel shows, read from the store and its updater at one moment.
struct PanelState
{
    bool configured = false;
    bool signedIn = false;
    bool busy = false;
    std::optional<QString> error;
    std::optional<StatusResponse> status;
    std::optional<MeResponse> me;
    std::optional<QString> username;
    Severity notifyFloor = Severity::major;
    bool notifyResolved = true;
    bool launchAtLogin = false;
    std::optional<Release> available;
    Phase phase;
    bool updaterBusy = false;
    bool canSelfUpdate = false;
    QString currentVersion;

    [[nodiscard]] static PanelState of(const StatusStore &store);
};

// The panel's view model: the presenters' texts, colours and visibility rules over a
// PanelState and the application's palette, as read-only properties for QML, and the panel's
// actions. It recomputes on every change the store or the updater announces and whenever
// update() is called (the window does on showing and on palette changes); a property's signal
// fires only when its value changed, so QML keeps the items of unchanged lists.
// Its own state is view state only: whether the provider grid is expanded and whether a
// sign-in it started is still waiting for the browser.
class PanelModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelModel)
    Q_PROPERTY(QVariantMap theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
    Q_PROPERTY(QString middle READ middle NOTIFY middleChanged)
    Q_PROPERTY(QVariantMap signInPanel READ signInPanel NOTIFY signInPanelChanged)
    Q_PROPERTY(QVariantMap errorBanner READ errorBanner NOTIFY errorBannerChanged)
    Q_PROPERTY(bool showsNudge READ showsNudge NOTIFY showsNudgeChanged)
    Q_PROPERTY(bool showsNoIncidents READ showsNoIncidents NOTIFY showsNoIncidentsChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(bool showAll READ showAll NOTIFY showAllChanged)
    Q_PROPERTY(QString chevron READ chevron NOTIFY showAllChanged)
    Q_PROPERTY(QVariantMap updateBar READ updateBar NOTIFY updateBarChanged)
    Q_PROPERTY(QVariantMap footer READ footer NOTIFY footerChanged)

public:
    explicit PanelModel(StatusStore *store, QObject *parent = nullptr);

    // Shows states from elsewhere instead of the store's (tests, screenshots, benchmarks); the
    // actions still reach the store and its updater.
    void setSource(std::function<PanelState()> source);

    [[nodiscard]] QVariantMap theme() const { return m_theme; }
    [[nodiscard]] QVariantMap header() const { return m_header; }
    [[nodiscard]] QString middle() const { return m_middle; }
    [[nodiscard]] QVariantMap signInPanel() const { return m_signInPanel; }
    [[nodiscard]] QVariantMap errorBanner() const { return m_errorBanner; }
    [[nodiscard]] bool showsNudge() const { return m_showsNudge; }
    [[nodiscard]] bool showsNoIncidents() const { return m_showsNoIncidents; }
    [[nodiscard]] QVariantList cards() const { return m_cards; }
    [[nodiscard]] QVariantList cells() const { return m_cells; }
    [[nodiscard]] bool showAll() const { return m_showAll; }
    [[nodiscard]] QString chevron() const { return Presenters::providersChevron(m_showAll); }
    [[nodiscard]] QVariantMap updateBar() const { return m_updateBar; }
    [[nodiscard]] QVariantMap footer() const { return m_footer; }
    [[nodiscard]] const QList<Presenters::MenuItem> &gearMenu() const { return m_gearMenu; }

    // Header, banners and lists.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void openPortal();
    Q_INVOKABLE void open(const QString &address);
    Q_INVOKABLE void toggleShowAll();
    // Update bar.
    Q_INVOKABLE void install();
    // The failure row's button: Retry with a release known, else OK, which clears the failure.
    Q_INVOKABLE void retryOrDismiss();
    // Footer and gear menu.
    Q_INVOKABLE void refresh();
    void setNotifyFloor(Severity floor);
    void setNotifyResolved(bool on);
    void sendTestNotification();
    void visitWebsite();
    void contactSupport();
    void checkForUpdates();
    void setLaunchAtLogin(bool on);
    void signOut();
    void quit();

    // The colours and text sizes of a palette and a font; named colours keep their meaning on
    // light and dark backgrounds.
    [[nodiscard]] static QVariantMap themeFor(const QPalette &palette, const QFont &font);

public Q_SLOTS:
    // Reads the state afresh and publishes what changed.
    void update();

Q_SIGNALS:
    void themeChanged();
    void headerChanged();
    void middleChanged();
    void signInPanelChanged();
    void errorBannerChanged();
    void showsNudgeChanged();
    void showsNoIncidentsChanged();
    void cardsChanged();
    void cellsChanged();
    void showAllChanged();
    void updateBarChanged();
    void footerChanged();
    void gearMenuChanged();

private:
    QCoro::Task<> runSignIn();
    [[nodiscard]] QColor colour(Presenters::Colour colour) const;
    [[nodiscard]] QVariantList cardsOf(const PanelState &state) const;
    [[nodiscard]] QVariantList cellsOf(const PanelState &state) const;

    StatusStore *m_store;
    std::function<PanelState()> m_source;
    int m_pendingSignIns = 0;
    bool m_showAll = false;

    QVariantMap m_theme;
    QVariantMap m_header;
    QString m_middle;
    QVariantMap m_signInPanel;
    QVariantMap m_errorBanner;
    bool m_showsNudge = false;
    bool m_showsNoIncidents = false;
    QVariantList m_cards;
    QVariantList m_cells;
    QVariantMap m_updateBar;
    QVariantMap m_footer;
    QList<Presenters::MenuItem> m_gearMenu;
};
