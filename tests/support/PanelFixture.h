#pragma once

#include "FakePlatform.h"
#include "store/StatusStore.h"
#include "ui/PanelController.h"
#include "ui/PanelModel.h"

#include <QQuickItem>
#include <memory>

// The real panel window over a store on fake platform seams, showing a PanelState the test
// writes. Actions still reach the store and its updater, so their effects can be checked on
// the fakes (opened addresses, preferences, notifications).
class PanelFixture final
{
public:
    // The store reads this config.json; a base address where nothing listens unless given. With
    // a stored refresh token the store starts signed in.
    explicit PanelFixture(const QByteArray &configJson = defaultConfig(), std::shared_ptr<WebAuthSession> webAuth = {},
                          const std::optional<QString> &storedRefreshToken = std::nullopt);
    ~PanelFixture();

    [[nodiscard]] static QByteArray defaultConfig();

    // Opens the panel where the tray gives no geometry and waits until it is on screen.
    [[nodiscard]] bool open();
    // Publishes `state` again after a change.
    void apply();
    // Lets the window lay out and draw the current state.
    void settle();
    // Whether the provider grid shows at its full height: it grows over a few frames.
    [[nodiscard]] bool gridGrown() const;
    // Shows every provider, as "All providers" does, and waits until the grid has grown.
    [[nodiscard]] bool showAllProviders();
    // Scrolls the panel's content to its end and lets it settle; returns where the end is.
    qreal scrollToEnd();

    // The first item of that name in the window, shown or not; every such item; the shown ones,
    // top to bottom.
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    [[nodiscard]] QList<QQuickItem *> all(const QString &objectName) const;
    [[nodiscard]] QList<QQuickItem *> items(const QString &objectName) const;
    // The text of a visible item, or a marker when it is missing or hidden.
    [[nodiscard]] QString text(const QString &objectName) const;
    // Whether the item exists and it and all its ancestors are visible.
    [[nodiscard]] bool shows(const QString &objectName) const;
    [[nodiscard]] static bool shows(const QQuickItem *item);

    FakePlatform fake;
    PanelState state;
    std::unique_ptr<StatusStore> store;
    std::unique_ptr<PanelController> panel;
};

Q_DECLARE_METATYPE(PanelState)

// Building blocks and the states the panel tests and screenshots show.
namespace PanelStates {

OpenItem item(const QString &title, const std::optional<QString> &severity,
              const std::optional<QString> &url = std::nullopt);
Provider provider(const QString &name, const QString &state, const QList<OpenItem> &open = {});
// A document checked ten minutes ago.
StatusResponse document(const QList<Provider> &providers);
MeResponse account(const QString &orgName, bool channels);
Release release(const std::optional<QString> &notes);

PanelState signedOut();
// Signed out, with no config.json beside the app.
PanelState unconfigured();
PanelState loading();
PanelState allOperational(int providers = 10);
// Signed in with cards of 12, 5 and 4 items, a feed down, an unknown state and a disabled provider.
PanelState incidents();
PanelState errorWithNudge();
PanelState updateAvailable();
PanelState updateFailed();

} // namespace PanelStates
