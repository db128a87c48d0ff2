#include "platform/BundleInfo.h"
#include "platform/Http.h"
#include "update/ReleaseArchive.h"
#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <qcoro/qcorofuture.h>

// install(), in the order it runs:
//
//   download api/download/linux -> QuorvaneUpdate-<UUID>/update.tar.gz -> digest == release's?
//     -> check and extract into mnt/ (worker) -> the one Quorvane.app -> signature -> an app of
//     ours at the release's version -> cp -a beside the installed bundle (worker) -> the copy
//     answers --version (worker) -> exchange the two -> remove the old tree
//     -> remove the working directory -> relaunch
//
// Nothing outside the working directory changes before the copy, and the installed bundle only
// at the exchange, which is atomic.

namespace {

// The whole download, however slowly it trickles in; a transfer that stalls ends sooner.
constexpr std::chrono::minutes downloadDeadline{10};
constexpr int stallTimeoutMs = 60'000;

// Starts blocking work on a worker thread; the install awaits the result without blocking the
// event loop. The work's UpdateError comes back as its text.
QFuture<std::optional<QString>> onWorker(std::function<void()> work)
{
    return QtConcurrent::run([work = std::move(work)]() -> std::optional<QString> {
        try {
            work();
            return std::nullopt;
        } catch (const UpdateError &error) {
            return error.message();
        }
    });
}

void throwIfFailed(const std::optional<QString> &failure)
{
    if (failure)
        throw UpdateError(*failure);
}

// A fresh directory only we can enter: an existing one (somebody else's, or a link) fails.
void makePrivateDirectory(const QString &path)
{
    if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw UpdateError(QStringLiteral("Couldn't create the folder %1.").arg(QDir::toNativeSeparators(path)));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
        || file.write(content) != content.size() || !file.flush())
        throw UpdateError(QStringLiteral("Couldn't save the download: %1").arg(file.errorString()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("Couldn't read the download: %1").arg(file.errorString()));
    return file.readAll();
}

// $TMPDIR when it names a folder we may create in, else the system's temporary folder: a
// working directory must never land at the root or in whatever folder we were started from.
QString temporaryFolder()
{
    const QString variable = qEnvironmentVariable("TMPDIR");
    const QFileInfo folder(variable);
    if (!variable.isEmpty() && folder.isAbsolute() && folder.isDir() && folder.isWritable() && folder.isExecutable())
        return QDir::cleanPath(variable);
    return QStringLiteral("/tmp");
}

// The update is an app we can start and own: bin/quorvane an executable file of its own (not a
// link), and an information file with our identifier and the release's version.
void checkIsApp(const QString &app, const QString &bundleID, const QString &version)
{
    const QFileInfo program(app + QStringLiteral("/bin/quorvane"));
    const BundleInfo info = BundleInfo::read(app);
    if (program.isSymLink() || !program.isFile() || !program.isExecutable() || info.identifier != bundleID)
        throw UpdateError(QStringLiteral("The update isn't a valid app."));
    if (info.version != version)
        throw UpdateError(QStringLiteral("The update's version didn't match. It wasn't installed."));
}

} // namespace

QCoro::Task<> Updater::install(AfterInstall after)
{
    if (!m_available)
        co_return;
    if (!m_baseURL || busy())
        co_return;
    const QUrl address = serviceAddress(QStringLiteral("api/download/linux"));
    if (!canSelfUpdate()) {
        m_platform.workspace->open(address);
        co_return;
    }
    const Release release = *m_available;
    setPhase({Phase::Kind::downloading, {}});

    const QString workingDirectory = temporaryFolder() + QStringLiteral("/QuorvaneUpdate-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString mountPoint = workingDirectory + QStringLiteral("/mnt");
    ItemReplacer &replacer = *m_platform.replacer;

    bool created = false;
    std::optional<QString> failure;
    try {
        makePrivateDirectory(workingDirectory);
        created = true;
        makePrivateDirectory(mountPoint);

        // No token, so the service may send it on to its storage on any origin (never from https to
        // http): the archive is checked by digest and signature. No more than a release may weigh.
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(stallTimeoutMs);
        const HttpResponse response =
            co_await m_platform.http->get(request, HttpBounds{ReleaseArchive::maxDownloadBytes, downloadDeadline});
        if (response.status != 200)
            throw UpdateError(QStringLiteral("Download failed. Please try again later."));
        const QString archivePath = workingDirectory + QStringLiteral("/update.tar.gz");
        writeFile(archivePath, response.body);
        setPhase({Phase::Kind::installing, {}});

        // These bytes, and no later read of the file, are both digested and extracted.
        const QByteArray archive = readFile(archivePath);
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        if (digest != release.sha256.toLower())
            throw UpdateError(QStringLiteral("The download didn't match its checksum, so it wasn't installed."));

        const QString installed = QDir::cleanPath(m_platform.bundle->location());
        const QString bundleID = m_platform.bundle->identifier();
        const QString teamID = m_teamID.value_or(QString());
        const QFileInfo installedInfo(installed);
        const QString staged =
            installedInfo.absolutePath() + QStringLiteral("/.") + installedInfo.fileName() + QStringLiteral(".update");

        // A named future: the task outlives no temporary of the co_await expression.
        const QFuture<std::optional<QString>> attach =
            onWorker([archive, mountPoint] { ReleaseArchive::extract(archive, mountPoint); });
        throwIfFailed(co_await attach);

        // Sorted by name, so that the choice does not depend on the file system's order.
        const QStringList entries =
            QDir(mountPoint)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        const auto app = std::find_if(entries.cbegin(), entries.cend(), [&](const QString &name) {
            return QFileInfo(name).suffix() == QLatin1String("app");
        });
        if (app == entries.cend())
            throw UpdateError(QStringLiteral("The update didn't contain the app."));
        const QString newApp = mountPoint + QLatin1Char('/') + *app;

        verifySignature(*m_platform.codeSigning, newApp, bundleID, teamID);
        checkIsApp(newApp, bundleID, release.version);

        // cp would copy into a stale copy it could not remove, and the swap would then install
        // that mix: better to stop here.
        if (!replacer.remove(staged))
            throw UpdateError(QStringLiteral("Couldn't remove the earlier update at %1.").arg(staged));
        const QFuture<std::optional<QString>> copy = onWorker([newApp, staged] {
            run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), newApp, staged});
        });
        throwIfFailed(co_await copy);

        // The very copy that is swapped in must start here, with the libraries this machine has.
        const QString version = release.version;
        const QFuture<std::optional<QString>> answer =
            onWorker([staged, version, workingDirectory] { checkStarts(staged, version, workingDirectory); });
        if (const std::optional<QString> refused = co_await answer) {
            (void)replacer.remove(staged);
            throw UpdateError(*refused);
        }

        if (const std::optional<QString> error = replacer.exchange(installed, staged))
            throw UpdateError(*error);
        // The old tree now sits where the staged copy was; no backup is kept. What cannot be
        // removed now is removed before the next copy.
        (void)replacer.remove(staged);
        (void)replacer.remove(workingDirectory);
        if (after == AfterInstall::relaunch)
            relaunch(installed);
        co_return;
    } catch (const UpdateError &error) {
        failure = error.message();
    } catch (const TransferError &error) {
        failure = error.description();
    }
    setPhase({Phase::Kind::failed, *failure});
    // A directory of that name that we did not make is not ours to remove.
    if (created)
        (void)replacer.remove(workingDirectory);
}
