#pragma once

#include "platform/Platform.h"

#include <QPluginLoader>
#include <QString>

class PanelViewFactory;

// The shared module that holds the panel's Qt Quick side, loaded on first use from one fixed
// file. It stays loaded once loaded: Qt Quick and QML cannot be unloaded safely. While no panel
// uses them, though, their pages need not stay with the process (releasePages).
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

    // Lets go of the pages of read-only files the process has taken since the module was first
    // asked for, where they are the files' own contents: all it holds of Qt Quick, QML, the module
    // and the panel's fonts, and the pages of the tray's own libraries that only the panel used.
    // Called once no panel is left; the next one reads them in again.
    void releasePages() const;

private:
    QString m_path;
    QPluginLoader m_loader;
    PanelViewFactory *m_factory = nullptr;
    QString m_error;
    FilePages m_pagesBefore;
};
