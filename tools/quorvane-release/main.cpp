// quorvane-release: makes the keys and signatures that let a Quorvane build update itself.
//
//   quorvane-release anchor ANCHOR_KEY
//   quorvane-release team ANCHOR_KEY TEAM_ID TEAM_KEY TEAM_CERT
//   quorvane-release sign TEAM_KEY TEAM_CERT BUNDLE
//   quorvane-release pack BUNDLE ARCHIVE
//
// Private keys are written owner-only and never over an existing file.

#include "platform/CodeSigning.h"
#include "signature/BundleWalk.h"
#include "signature/Documents.h"
#include "signature/Keys.h"
#include "signature/SealedDocument.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

using namespace BundleSignature;

namespace {

// The limit for key files, certificates and bundle.json, in bytes.
constexpr qint64 maxSmallFile = 64 * 1024;

// A type of its own, so that main turns only these expected failures into a message and status 1;
// other exceptions are not caught there.
class Failure final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throwing, unlike exit(), unwinds the stack, so each PrivateKey on the way is destroyed and
// wiped. Because it never returns, callers can use an optional right after testing it.
[[noreturn]] void fail(const QString &message)
{
    throw Failure(message.toStdString());
}

// The key is wiped from memory as soon as the command is done with it.
class PrivateKey
{
public:
    explicit PrivateKey(QByteArray key)
        : m_key(std::move(key))
    {}
    // data() detaches a QByteArray that is shared, and the wipe would then hit only the new copy.
    // The key's bytes must therefore have no other owner by the time this runs.
    ~PrivateKey() { OPENSSL_cleanse(m_key.data(), size_t(m_key.size())); }
    // Leaves the source empty, so its destructor wipes nothing and the bytes keep a single owner.
    PrivateKey(PrivateKey &&other) noexcept
        : m_key(std::exchange(other.m_key, QByteArray()))
    {}
    PrivateKey(const PrivateKey &) = delete;
    PrivateKey &operator=(const PrivateKey &) = delete;
    PrivateKey &operator=(PrivateKey &&) = delete;
    // The reference is valid only while this object lives. Pass it straight on; a stored copy
    // would share the bytes and escape the wipe.
    [[nodiscard]] const QByteArray &bytes() const { return m_key; }

private:
    QByteArray m_key;
};

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Asks for one byte more than allowed: a file of 65536 bytes passes, while a larger one yields
    // 65537 and is refused without being read whole.
    const QByteArray content = file.read(maxSmallFile + 1);
    if (content.size() > maxSmallFile)
        fail(QStringLiteral("%1 is too large").arg(path));
    return content;
}

PrivateKey readKey(const QString &path)
{
    QByteArray file = readSmallFile(path);
    const std::optional<QByteArray> key = privateKeyFromFile(file);
    // Wiped before the result is tested, because fail() throws and would leave the file's text in
    // memory.
    OPENSSL_cleanse(file.data(), size_t(file.size()));
    if (!key)
        fail(QStringLiteral("%1 is not a private key").arg(path));
    return PrivateKey(*key);
}

// Makes a key, stores it at path and returns it, so the caller can derive the public key without
// reading the file back.
PrivateKey newKey(const QString &path)
{
    PrivateKey key(newPrivateKey());
    // An empty key means that generation failed. Testing it before the file is created leaves
    // nothing behind on disk.
    if (key.bytes().isEmpty())
        fail(QStringLiteral("no random bytes for a new key"));
    // O_EXCL makes the open fail if the name exists, even as a dangling link. The mode is given at
    // creation, so there is no moment at which others could open the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    QByteArray content = privateKeyFile(key.bytes());
    // A short write counts as failure. The result is kept in a variable so that the buffer is
    // wiped and the descriptor closed before anything is thrown.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    OPENSSL_cleanse(content.data(), size_t(content.size()));
    // close() stands first in the condition so that it runs even when the write failed; its own
    // error can report data that never reached the disk.
    if (::close(fd) != 0 || !written)
        fail(QStringLiteral("cannot write %1").arg(path));
    return key;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
// existing file as it was. Unlike newKey, this replaces what is there.
void writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Words for a nonzero status from walk; codes without a case of their own get the general message.
QString statusText(int status)
{
    switch (status) {
    case forbiddenEntryType:
        return QStringLiteral(
            "the bundle holds something other than files, directories and links, or a name that is not UTF-8");
    case linkLeadsOut:
        return QStringLiteral("the bundle holds a link that leads outside it");
    case bundleTooLarge:
        return QStringLiteral("the bundle is too large");
    default:
        return QStringLiteral("the bundle cannot be read");
    }
}

// Only the private key goes to a file. The public half is printed in hex on stdout.
void anchor(const QString &anchorKey)
{
    const PrivateKey key = newKey(anchorKey);
    std::printf("%s\n", publicKeyOf(key.bytes()).toHex().constData());
}

void team(const QString &anchorKey, const QString &teamID, const QString &teamKey, const QString &teamCert)
{
    // Checked before any key is read or made, so a bad identifier leaves no files.
    if (!validTeam(teamID))
        fail(QStringLiteral("a team identifier must not be empty or hold quotes, backslashes or control characters"));
    // Read before the team key is created: if the anchor key cannot be used, no team key file is
    // left without a certificate.
    const PrivateKey anchor = readKey(anchorKey);
    const PrivateKey key = newKey(teamKey);
    // The certificate ties the team identifier to the team's public key and is sealed with the
    // anchor's private key. The team's private key is not part of it.
    writeFile(teamCert, seal(certificateBody(Certificate{teamID, publicKeyOf(key.bytes())}), anchor.bytes()));
}

// The identifier in the bundle's information file, read without following a link on the way.
QString bundleIdentifier(const FileDescriptor &bundle, const QString &bundlePath)
{
    // Used in messages only; the file itself is reached step by step from the bundle's descriptor.
    const QString path = bundlePath + QStringLiteral("/share/quorvane/bundle.json");
    const FileDescriptor share(::openat(bundle.get(), "share", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // If share could not be opened, this openat gets no usable descriptor and fails too, so
    // testing folder alone covers both steps.
    const FileDescriptor folder(::openat(share.get(), "quorvane", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<QByteArray> content =
        folder.valid() ? readFile(folder.get(), "bundle.json", maxSmallFile) : std::nullopt;
    if (!content)
        fail(QStringLiteral("cannot read %1 (it must be a file, not a link)").arg(path));
    // Malformed JSON gives an empty object and a missing key an undefined value, so both end in
    // the message below, as does an identifier that is not a string.
    const QJsonValue identifier = QJsonDocument::fromJson(*content).object().value(QStringLiteral("identifier"));
    if (!identifier.isString() || identifier.toString().isEmpty())
        fail(QStringLiteral("%1 names no identifier").arg(path));
    return identifier.toString();
}

void sign(const QString &teamKey, const QString &teamCert, const QString &bundle)
{
    const PrivateKey key = readKey(teamKey);
    const QByteArray certificate = readSmallFile(teamCert);
    const std::optional<QByteArray> body = sealedBody(certificate);
    const std::optional<Certificate> parsed = body ? parseCertificate(*body) : std::nullopt;
    if (!parsed)
        fail(QStringLiteral("%1 is not a team certificate").arg(teamCert));
    // The manifest is sealed with this key, while the bundle carries the certificate, so a
    // mismatched pair would give a signature that does not match its own certificate.
    if (parsed->publicKey != publicKeyOf(key.bytes()))
        fail(QStringLiteral("%1 certifies another key than %2").arg(teamCert, teamKey));

    const FileDescriptor directory = openDirectory(bundle);
    if (!directory.valid())
        fail(QStringLiteral("%1 is not a directory").arg(bundle));
    // The identifier and the entries are both gathered before the old signature is touched, so a
    // bundle that cannot be read keeps the signature it had.
    Manifest manifest{bundleIdentifier(directory, bundle), {}};
    if (const int status = walk(directory.get(), manifest.entries, true); status != 0)
        fail(statusText(status));

    // A signature made again replaces the old one whole. Whatever stands under that name goes,
    // relative to the bundle's descriptor: a link is removed, never what it leads to.
    const QDir signature(bundle + QLatin1Char('/') + QLatin1String(directoryName));
    if (!removeEntry(directory.get(), directoryName))
        fail(QStringLiteral("cannot remove the old %1").arg(signature.path()));
    if (::mkdirat(directory.get(), directoryName, 0755) != 0)
        fail(
            QStringLiteral("cannot create %1: %2").arg(signature.path(), QString::fromLocal8Bit(std::strerror(errno))));
    // The certificate goes in byte for byte as it was read, seal included; only the manifest is
    // sealed here, with the team key.
    writeFile(signature.filePath(QLatin1String(certificateName)), certificate);
    writeFile(signature.filePath(QLatin1String(manifestName)), seal(manifestBody(manifest), key.bytes()));
}

void pack(const QString &bundle, const QString &archive)
{
    if (!QFileInfo(bundle).isDir())
        fail(QStringLiteral("%1 is not a directory").arg(bundle));
    // The bundle's own directory becomes Quorvane.app/ whatever it is called here. Owners are not
    // ours to ship, and hard links are stored as plain files, which every extractor accepts.
    QProcess tar;
    // Puts tar's error output into the same stream, which readAll() below turns into the failure
    // message.
    tar.setProcessChannelMode(QProcess::MergedChannels);
    // Arguments go to tar as a list without a shell, so spaces in paths need no quoting. The
    // transform turns ./share/x into Quorvane.app/share/x. Its S flag leaves symbolic link targets
    // alone; without it a target such as ../lib would become Quorvane.app./lib.
    tar.start(QStringLiteral("/usr/bin/tar"),
              {QStringLiteral("--create"), QStringLiteral("--gzip"), QStringLiteral("--file"), archive,
               QStringLiteral("--sort=name"), QStringLiteral("--owner=0"), QStringLiteral("--group=0"),
               QStringLiteral("--numeric-owner"), QStringLiteral("--hard-dereference"),
               QStringLiteral("--transform=s,^\\.,Quorvane.app,S"), QStringLiteral("--directory"), bundle,
               QStringLiteral(".")});
    // The -1 waits without a time limit, since a large bundle may take long. The wait also returns
    // false if tar could not be started.
    if (!tar.waitForFinished(-1) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        fail(QStringLiteral("tar failed: %1").arg(QString::fromLocal8Bit(tar.readAll()).trimmed()));

    // The digest is taken from the finished archive on disk and printed as 64 hex digits.
    QFile file(archive);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file))
        fail(QStringLiteral("cannot read %1").arg(archive));
    std::printf("%s\n", digest.result().toHex().constData());
}

// Returns 2 for a wrong command line, apart from the 1 that main returns when a command fails.
int usage()
{
    std::fputs("usage: quorvane-release anchor ANCHOR_KEY\n"
               "       quorvane-release team ANCHOR_KEY TEAM_ID TEAM_KEY TEAM_CERT\n"
               "       quorvane-release sign TEAM_KEY TEAM_CERT BUNDLE\n"
               "       quorvane-release pack BUNDLE ARCHIVE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, which matches no command and
    // ends in usage().
    const QString command = arguments.value(0);
    try {
        // The sizes count the command word itself, so anchor with one operand is 2. Each at()
        // below relies on its branch's size test.
        if (command == QStringLiteral("anchor") && arguments.size() == 2)
            anchor(arguments.at(1));
        else if (command == QStringLiteral("team") && arguments.size() == 5)
            team(arguments.at(1), arguments.at(2), arguments.at(3), arguments.at(4));
        else if (command == QStringLiteral("sign") && arguments.size() == 4)
            sign(arguments.at(1), arguments.at(2), arguments.at(3));
        else if (command == QStringLiteral("pack") && arguments.size() == 3)
            pack(arguments.at(1), arguments.at(2));
        else
            return usage();
    } catch (const Failure &failure) {
        std::fprintf(stderr, "quorvane-release: %s\n", failure.what());
        return 1;
    }
    return 0;
}
