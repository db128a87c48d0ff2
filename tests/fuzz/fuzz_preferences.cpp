// The preferences file, which the user or another program may have edited: read back through
// the preferences store as the app does at start-up, then written again by one change.

#include "FuzzInput.h"
#include "platform/linux/JsonPreferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

QTemporaryDir *configHome = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The store reads $XDG_CONFIG_HOME/Quorvane/Quorvane.json; give it a folder of its own.
    configHome = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()));
    return QDir().mkpath(configHome->filePath(QStringLiteral("Quorvane"))) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qint64 generation = 0;
    QFile file(configHome->filePath(QStringLiteral("Quorvane/Quorvane.json")));
    FuzzInput::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FuzzInput::require(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size))
                       == static_cast<qint64>(size));
    // A new time for each input, so the settings cache never takes one file for the last.
    file.setFileTime(QDateTime::fromSecsSinceEpoch(++generation, Qt::UTC), QFileDevice::FileModificationTime);
    file.close();

    JsonPreferences preferences;
    for (const char *key : {"notifyFloor", "notifyResolved", "updateLastCheck", "updateNotified"})
        (void)preferences.value(QString::fromLatin1(key));

    // A change is kept wherever the file was readable.
    const QDateTime checked = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    preferences.setValue(QStringLiteral("updateLastCheck"), checked);
    if (QJsonDocument::fromJson(FuzzInput::bytes(data, size)).isObject())
        FuzzInput::require(JsonPreferences().value(QStringLiteral("updateLastCheck")) == checked);
    return 0;
}
