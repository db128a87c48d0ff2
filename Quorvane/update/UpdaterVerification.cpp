#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> Updater::ownTeamID(const CodeSigning &signing)
{
    return signing.selfTeamID();
}

bool Updater::canSelfUpdate() const
{
    if (!m_teamID)
        return false;
    // The update swaps the bundle inside the folder that holds it, so that folder must be ours
    // to write, at the moment of asking: permissions can change while the app runs.
    const QString folder = QFileInfo(QDir::cleanPath(m_platform.bundle->location())).absolutePath();
    return QFileInfo(folder).isWritable();
}

void Updater::verifySignature(const CodeSigning &signing, const QString &appPath, const QString &bundleID,
                              const QString &teamID)
{
    if (signing.staticCode(appPath) != 0)
        throw UpdateError(QStringLiteral("The update isn't a valid app."));

    const QString text = QStringLiteral("anchor apple generic and identifier ") + QLatin1Char('"') + bundleID
        + QLatin1Char('"') + QStringLiteral(" and certificate leaf[subject.OU] = ") + QLatin1Char('"') + teamID
        + QLatin1Char('"');
    CodeRequirement requirement;
    if (signing.compileRequirement(text, requirement) != 0)
        throw UpdateError(QStringLiteral("Couldn't check the update's signature."));

    const int status =
        signing.checkValidity(appPath, requirement, checkAllArchitectures | checkNestedCode | strictValidation);
    if (status != 0)
        throw UpdateError(QStringLiteral("The update isn't signed by the same developer (code ")
                          + QString::number(status) + QStringLiteral("), so it wasn't installed."));
}
