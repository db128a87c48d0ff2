#pragma once

#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "store/Summaries.h"
#include "ui/PanelLists.h"
#include "ui/PanelParts.h"
#include "ui/Presenters.h"
#include "update/Updater.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class DesktopShell;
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
// PanelState and the application's palette, as typed read-only properties for QML, and the
// panel's actions. While a panel view shows it, changes the store or the updater announce are
// gathered and worked in once per turn of the event loop; update() works them in at once (the
// window calls it on showing and on palette changes, the gear menu before it pops up). Without
// a view it does not follow the store and holds no lists: the next view builds them in one pass. A property's signal
// fires only when its value changed, and the lists announce only the rows that changed, so QML keeps the items of what
// stayed. Its own state is view state only: whether the provider grid is expanded and whether a sign-in it started is
// still waiting for the browser. QML reads it as the singleton `Panel` of the engine that shows it (see the panel's
// module).
class PanelModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelModel)
    Q_PROPERTY(Theme theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(PanelTexts texts READ texts CONSTANT)
    Q_PROPERTY(PanelHeader header READ header NOTIFY headerChanged)
    Q_PROPERTY(PanelSection::Middle middle READ middle NOTIFY middleChanged)
    Q_PROPERTY(SignInState signInPanel READ signInPanel NOTIFY signInPanelChanged)
    Q_PROPERTY(ErrorBannerState errorBanner READ errorBanner NOTIFY errorBannerChanged)
    Q_PROPERTY(bool showsNudge READ showsNudge NOTIFY showsNudgeChanged)
    Q_PROPERTY(bool showsNoIncidents READ showsNoIncidents NOTIFY showsNoIncidentsChanged)
    Q_PROPERTY(CardListModel *cards READ cards CONSTANT)
    Q_PROPERTY(ProviderGridModel *cells READ cells CONSTANT)
    Q_PROPERTY(bool showAll READ showAll NOTIFY showAllChanged)
    Q_PROPERTY(QString chevron READ chevron NOTIFY showAllChanged)
    Q_PROPERTY(QString providersToolTip READ providersToolTip NOTIFY showAllChanged)
    Q_PROPERTY(UpdateBarState updateBar READ updateBar NOTIFY updateBarChanged)
    Q_PROPERTY(PanelSection::UpdateRow updateRow READ updateRow NOTIFY updateRowChanged)
    Q_PROPERTY(FooterState footer READ footer NOTIFY footerChanged)

public:
    PanelModel(StatusStore *store, DesktopShell &shell, QObject *parent = nullptr);

    // Shows states from elsewhere instead of the store's (tests, screenshots, benchmarks); the
    // actions still reach the store and its updater.
    void setSource(std::function<PanelState()> source);

    // Whether a panel view shows the model; the view says so as it is made and once it is gone.
    void setViewed(bool viewed);
    [[nodiscard]] bool viewed() const { return m_viewed; }

    [[nodiscard]] Theme theme() const { return m_theme; }
    [[nodiscard]] const PanelTexts &texts() const { return m_texts; }
    [[nodiscard]] PanelHeader header() const { return m_header; }
    [[nodiscard]] PanelSection::Middle middle() const { return m_middle; }
    [[nodiscard]] SignInState signInPanel() const { return m_signInPanel; }
    [[nodiscard]] ErrorBannerState errorBanner() const { return m_errorBanner; }
    [[nodiscard]] bool showsNudge() const { return m_showsNudge; }
    [[nodiscard]] bool showsNoIncidents() const { return m_showsNoIncidents; }
    [[nodiscard]] CardListModel *cards() { return &m_cards; }
    [[nodiscard]] ProviderGridModel *cells() { return &m_cells; }
    [[nodiscard]] bool showAll() const { return m_showAll; }
    [[nodiscard]] QString chevron() const { return Presenters::providersChevron(m_showAll); }
    [[nodiscard]] QString providersToolTip() const { return Presenters::providersToolTip(m_showAll); }
    [[nodiscard]] UpdateBarState updateBar() const { return m_updateBar; }
    [[nodiscard]] PanelSection::UpdateRow updateRow() const { return m_updateRow; }
    [[nodiscard]] FooterState footer() const { return m_footer; }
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
    // Puts the diagnostics text on the clipboard, for the user to paste into a support request.
    void copyDiagnostics();
    void setLaunchAtLogin(bool on);
    void signOut();
    void quit();

    // The colours and text sizes of a palette and a font; named colours keep their meaning on
    // light and dark backgrounds.
    [[nodiscard]] static Theme themeFor(const QPalette &palette, const QFont &font);

public Q_SLOTS:
    // Reads the state afresh and publishes what changed, now.
    void update();

Q_SIGNALS:
    void themeChanged();
    void headerChanged();
    void middleChanged();
    void signInPanelChanged();
    void errorBannerChanged();
    void showsNudgeChanged();
    void showsNoIncidentsChanged();
    void showAllChanged();
    void updateBarChanged();
    void updateRowChanged();
    void footerChanged();
    void gearMenuChanged();

private:
    // Asks for one update at the next turn of the event loop, however many changes come first.
    void scheduleUpdate();
    QCoro::Task<> runSignIn();
    [[nodiscard]] QColor colour(Presenters::Colour colour) const;
    [[nodiscard]] QList<CardRow> cardsOf(const Summaries::Summary &summary) const;
    [[nodiscard]] QList<GridCell> cellsOf(const Summaries::Summary &summary) const;

    StatusStore *m_store;
    DesktopShell &m_shell;
    std::function<PanelState()> m_source;
    int m_pendingSignIns = 0;
    bool m_viewed = false;
    bool m_showAll = false;
    bool m_updateScheduled = false;

    Theme m_theme;
    const PanelTexts m_texts = Presenters::panelTexts();
    PanelHeader m_header;
    PanelSection::Middle m_middle = PanelSection::Middle::SignIn;
    SignInState m_signInPanel;
    ErrorBannerState m_errorBanner;
    bool m_showsNudge = false;
    bool m_showsNoIncidents = false;
    CardListModel m_cards;
    ProviderGridModel m_cells;
    UpdateBarState m_updateBar;
    PanelSection::UpdateRow m_updateRow = PanelSection::UpdateRow::Release;
    FooterState m_footer;
    QList<Presenters::MenuItem> m_gearMenu;
};
