#pragma once

#include "platform/Platform.h"
#include "store/StatusStore.h"
#include "ui/ColorSchemePalette.h"
#include "ui/PanelController.h"
#include "ui/TrayIcon.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>

// The tray application: one store for the life of the process, its tray item and its panel.
class QuorvaneApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuorvaneApp)

public:
    // On the platform's services and shell, with the bundle's configuration and the panel's
    // module (a file; the bundle's own unless a test gives the build's).
    explicit QuorvaneApp(const Platform &platform, const std::optional<QString> &panelModule = std::nullopt,
                         QObject *parent = nullptr);

    [[nodiscard]] StatusStore &store() { return m_store; }

    // Answers the user's other processes through the tray app's claim: a later launch's
    // request for the panel, and the state, diagnostics and refreshes the commands follow
    // instead of polling themselves. Every change of the state is announced there.
    void serve(SingleInstance &instance);

private:
    void notificationClicked(const QVariantMap &userInfo);
    void showTrayIcon();
    void announceState();
    QCoro::Task<> refreshOnRequest();

    std::shared_ptr<DesktopShell> m_shell;
    std::unique_ptr<ColorScheme> m_colorScheme;
    ColorSchemePalette m_palette;
    StatusStore m_store;
    std::unique_ptr<SystemTray> m_systemTray;
    // Made once the tray can show it.
    std::unique_ptr<TrayIcon> m_tray;
    PanelController m_panel;
    // Where the state is announced, once serving; and what was announced last.
    QPointer<SingleInstance> m_instance;
    QString m_announced;
    QTimer m_announce;
};
