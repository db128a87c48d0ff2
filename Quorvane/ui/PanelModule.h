#pragma once

#include <QPluginLoader>
#include <QString>

class PanelViewFactory;

// The shared module that holds the panel's Qt Quick side, loaded on first use from one fixed
// file. It stays loaded once loaded: Qt Quick and QML cannot be unloaded safely.
class PanelModule final
{
    Q_DISABLE_COPY_MOVE(PanelModule)

public:
    explicit PanelModule(const QString &path);

    // The module of the bundle at `bundle`: <bundle>/lib/quorvane/ beside <bundle>/bin/quorvane.
    // Only the bundle's own module is ever loaded; nothing from the environment names another.
    [[nodiscard]] static QString inBundle(const QString &bundle);

    // Loads the module on the first call. Null when it can't be loaded; error() then says why.
    [[nodiscard]] PanelViewFactory *factory();
    // One line for the user.
    [[nodiscard]] QString error() const { return m_error; }

private:
    QString m_path;
    QPluginLoader m_loader;
    PanelViewFactory *m_factory = nullptr;
    QString m_error;
};
