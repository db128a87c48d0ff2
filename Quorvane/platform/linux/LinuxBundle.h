#pragma once

#include "platform/Bundle.h"

#include <QCoreApplication>

// The install directory: <root>/bin/quorvane with resources in <root>/share/quorvane/.
class LinuxBundle final : public Bundle
{
public:
    explicit LinuxBundle(const QString &root =
                             QCoreApplication::applicationDirPath() + QStringLiteral("/.."));

    [[nodiscard]] QString resourcePath(const QString &name) const override;
    [[nodiscard]] QString identifier() const override;
    [[nodiscard]] QString version() const override;
    [[nodiscard]] QString location() const override;

private:
    QString m_root;
    QString m_resources;
};
