#pragma once

#include "platform/Bundle.h"
#include "platform/BundleInfo.h"

#include <QCoreApplication>

// The install directory: <root>/bin/quorvane with resources in <root>/share/quorvane/. Its
// identifier and version are those of its information file, read once.
class LinuxBundle final : public Bundle
{
public:
    explicit LinuxBundle(const QString &root = QCoreApplication::applicationDirPath() + QStringLiteral("/.."));

    [[nodiscard]] QString resourcePath(const QString &name) const override;
    [[nodiscard]] QString identifier() const override;
    [[nodiscard]] QString version() const override;
    [[nodiscard]] QString location() const override;

private:
    QString m_root;
    QString m_resources;
    BundleInfo m_info;
};
