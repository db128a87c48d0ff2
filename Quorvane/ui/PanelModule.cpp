#include "ui/PanelModule.h"

#include "ui/PanelView.h"

#include <QDir>
#include <QFileInfo>

PanelModule::PanelModule(const QString &path)
    : m_path(path)
    , m_loader(path)
{
    // Every symbol is bound at load: one the executable lacks fails the load here, where it
    // can be reported, rather than crash the first call that needs it. Qt Quick stays loaded.
    m_loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
}

QString PanelModule::inBundle(const QString &bundle)
{
    return QDir::cleanPath(bundle + QStringLiteral("/lib/quorvane/libquorvane-panel.so"));
}

PanelViewFactory *PanelModule::factory()
{
    if (m_factory)
        return m_factory;
    if (!m_loader.isLoaded()) {
        // Read from the file without loading it. A module of another version (the app was
        // upgraded while it ran) would not fit this executable's types.
        const QString iid = m_loader.metaData().value(QStringLiteral("IID")).toString();
        if (!iid.isEmpty() && iid != QLatin1String(PanelViewFactory_iid)) {
            m_error = QStringLiteral("The panel could not be loaded: %1 belongs to another version of Quorvane. "
                                     "Quit Quorvane and start it again.")
                          .arg(m_path);
            return nullptr;
        }
    }
    QObject *instance = m_loader.instance();
    m_factory = qobject_cast<PanelViewFactory *>(instance);
    if (m_factory)
        return m_factory;
    if (!QFileInfo::exists(m_path))
        m_error = QStringLiteral("The panel could not be loaded: %1 is missing.").arg(m_path);
    else if (!instance)
        m_error = QStringLiteral("The panel could not be loaded: %1").arg(m_loader.errorString().simplified());
    else
        m_error = QStringLiteral("The panel could not be loaded: %1 is not Quorvane's panel.").arg(m_path);
    return nullptr;
}
