/*
 * Seals a directory tree with an Ed25519 signature, reads such seals back, and removes trees.
 * Walker lists a bundle through directory descriptors, hashing files and checking links, and
 * walk() hands the entries out sorted. manifestBody turns them into one line of JSON and seal
 * appends the signature as a line of hex. The way back is unseal, then parseCertificate or
 * parseManifest on the body it gives out, then matches between a walked entry and a sealed one.
 * The parsers look at form alone, so a body must have passed unseal before its content means
 * anything. Removal stands apart from this and starts at removePath or removeEntry.
 */
#include "platform/linux/BundleSignature.h"

#include "platform/CodeSigning.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BundleSignature {

namespace {

// Raw Ed25519 private and public keys are both 32 bytes long, so one constant serves for both.
constexpr qsizetype keySize = 32;
constexpr qsizetype signatureSize = 64;
// Far above any real bundle, low enough that a hostile tree cannot keep us hashing for long.
constexpr qsizetype maxEntries = 100'000;
// 2 GiB, for the file contents of one walk taken together. The cast comes before the shift because
// 2 << 30 does not fit in a 32-bit int.
constexpr qint64 maxBytes = qint64(2) << 30;
// The bundle's own folder is depth 0, so a directory at depth 64 is still listed and one at depth
// 65 is refused.
constexpr int maxDepth = 64;
// Links may lead through other links, as the kernel resolves them, up to its own limit.
constexpr int maxLinkHops = 40;

// Each body names its kind and its parser insists on it, so a sealed certificate can't be read as
// a manifest, nor the reverse, even under the same key.
const QString certificateType = QStringLiteral("quorvane-team-certificate");
const QString manifestType = QStringLiteral("quorvane-bundle-manifest");

// These deleters let the OpenSSL objects be freed on each early return. Both free functions accept
// null, though unique_ptr doesn't call its deleter for null anyway.
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Has to run before QByteArray::fromHex, which skips characters that are not hex digits instead of
// failing. Refusing upper case leaves each value a single spelling, which lets digests be compared
// as text.
bool isLowerHex(const QByteArray &text, qsizetype length)
{
    return text.size() == length
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QSet<QString> keySet(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// Exactly these keys, each a string.
std::optional<QJsonObject> objectWithTexts(const QJsonValue &value, QSet<QString> keys)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Compared as sets, so an unknown extra key is refused just as a missing one is.
    if (keySet(object) != keys)
        return std::nullopt;
    for (const QString &key : keys) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    return object;
}

std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A path as the manifest may list it: relative, no empty, "." or ".." component.
bool validPath(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    const QList<QByteArray> components = path.split('/');
    return std::none_of(components.begin(), components.end(),
                        [](const QByteArray &c) { return c.isEmpty() || c == "." || c == ".."; })
        && components.first() != directoryName;
}

// Permission bits as the manifest writes them: 1 to 4 octal digits.
std::optional<int> modeFromText(const QString &text)
{
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    // Reads the digits from the left: "755" gives 7, then 7 * 8 + 5 = 61, then 61 * 8 + 5 = 493,
    // which is 0755. Four digits reach at most 07777, the same bits the walk keeps.
    int mode = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            return std::nullopt;
        mode = mode * 8 + (c.unicode() - '0');
    }
    return mode;
}

// Decoding replaces malformed bytes with U+FFFD, so such bytes don't survive the round trip. Names
// and link targets go into JSON as text, and without this check two different names could end up
// as the same manifest path.
bool validUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Gives the digest as lower-case hex, the form Entry and the manifest hold. `budget` is the
// caller's running total and is lowered by what is read; it ends below zero only when the file ran
// past it, which is how the caller tells that case from a read error.
std::optional<QByteArray> sha256(int fd, qint64 &budget)
{
    const MdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        budget -= count;
        if (budget < 0)
            return std::nullopt;
        EVP_DigestUpdate(context.get(), buffer, size_t(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(digest), length).toHex();
}

// Gathers the entries of one tree. The entry count, the byte budget and the links found are shared
// by the whole recursion, so a Walker serves for a single walk, and checkLinks has its full
// picture only after walk has returned 0.
class Walker
{
public:
    explicit Walker(bool skipSignature)
        : m_skipSignature(skipSignature)
    {
    }

    // Returns 0, or the first status that stopped the walk. `prefix` is the path of this directory
    // inside the bundle, empty at the top; `directoryFd` stays the caller's to close.
    int walk(int directoryFd, const QByteArray &prefix, int depth)
    {
        if (depth > maxDepth)
            return bundleTooLarge;
        // A descriptor of its own, so that the listing's position is not shared with the caller's.
        const int listingFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // On success fdopendir takes over the descriptor and closedir closes it; only when it
        // fails is the descriptor still ours to close.
        DIR *directory = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
        if (!directory) {
            if (listingFd >= 0)
                ::close(listingFd);
            return unreadableEntry;
        }
        // The names are collected first so that the listing is closed before going deeper. Each
        // level then keeps just the descriptor of its directory open, not a listing as well.
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(directory)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(directory);

        for (const QByteArray &name : std::as_const(names)) {
            // Left out at the top level only: a folder of that name deeper down is listed like any
            // other. It is skipped before it is counted.
            if (m_skipSignature && prefix.isEmpty() && name == directoryName)
                continue;
            if (++m_count > maxEntries)
                return bundleTooLarge;
            if (!validUtf8(name))
                return forbiddenEntryType;
            const int status = visit(directoryFd, name, prefix.isEmpty() ? name : prefix + '/' + name, depth);
            if (status != 0)
                return status;
        }
        return 0;
    }

    // Each link must end inside the bundle when resolved the way the kernel does, hop by hop.
    int checkLinks() const
    {
        // Runs over the finished list, since a link may pass through another one that the walk met
        // later.
        for (const Entry &entry : entries) {
            if (entry.type == Entry::Type::symlink && !staysInside(entry.path, maxLinkHops))
                return linkLeadsOut;
        }
        return 0;
    }

    QList<Entry> entries;

private:
    int visit(int directoryFd, const QByteArray &name, const QByteArray &path, int depth)
    {
        // The entry is looked at without following links, so a link is recorded as a link and
        // never as what it points to.
        struct stat info{};
        if (::fstatat(directoryFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return unreadableEntry;
        if (S_ISDIR(info.st_mode)) {
            // The name may have changed hands since the look above; with O_NOFOLLOW and
            // O_DIRECTORY the open fails if it is now a link or no directory.
            const FileDescriptor child(::openat(directoryFd, name.constData(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid())
                return unreadableEntry;
            entries.append(Entry{path, Entry::Type::directory, {}, {}, int(info.st_mode & 07777)});
            return walk(child.get(), path, depth + 1);
        }
        if (S_ISLNK(info.st_mode)) {
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(directoryFd, name.constData(), target.data(), size_t(target.size()));
            // readlinkat cuts a long target short without an error. A result that fills the buffer
            // may therefore be incomplete and is refused.
            if (length < 0 || length >= target.size())
                return unreadableEntry;
            target.truncate(length);
            if (target.isEmpty() || target.startsWith('/'))
                return linkLeadsOut;
            if (!validUtf8(target))
                return forbiddenEntryType;
            // Links carry mode 0, the value parseManifest leaves for them too, so the comparison
            // in matches holds.
            entries.append(Entry{path, Entry::Type::symlink, {}, target, 0});
            m_links.insert(path, target);
            return 0;
        }
        if (!S_ISREG(info.st_mode))
            return forbiddenEntryType;
        // O_NONBLOCK: should the file turn into a pipe after the look above, opening it must not hang.
        const FileDescriptor file(::openat(directoryFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Type, size and mode are taken from the opened file, because the name may have come to
        // mean another file since the first look.
        struct stat opened{};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0)
            return unreadableEntry;
        if (!S_ISREG(opened.st_mode))
            return forbiddenEntryType;
        // Turns away a file known to be too large before any of it is read. sha256 still counts
        // the bytes it gets, which covers a file that grows meanwhile.
        if (opened.st_size > m_budget)
            return bundleTooLarge;
        const std::optional<QByteArray> digest = sha256(file.get(), m_budget);
        if (!digest)
            return m_budget < 0 ? bundleTooLarge : unreadableEntry;
        entries.append(Entry{path, Entry::Type::file, *digest, {}, int(opened.st_mode & 07777)});
        return 0;
    }

    // A link's target is relative to the folder that holds it, so the link's own name is dropped
    // first: for "lib/current" the resolving starts at "lib".
    bool staysInside(const QByteArray &linkPath, int hops) const
    {
        QList<QByteArray> location = linkPath.split('/');
        location.removeLast();
        return resolve(location, m_links.value(linkPath), hops);
    }

    // Follows `target` from `location` (the components of a directory inside the bundle),
    // expanding links met on the way; false once a step would leave the bundle.
    bool resolve(QList<QByteArray> &location, const QByteArray &target, int hops) const
    {
        // `hops` falls by one for each link entered from within another, so a link that leads to
        // itself ends here instead of recursing forever.
        if (target.startsWith('/') || hops <= 0)
            return false;
        for (const QByteArray &component : target.split('/')) {
            if (component.isEmpty() || component == ".")
                continue;
            if (component == "..") {
                // An empty location is the bundle's top folder. A link "lib/x" to "../bin" goes
                // from "lib" to the top and on to "bin", which is inside; "../../bin" would need a
                // step above the top and is refused.
                if (location.isEmpty())
                    return false;
                location.removeLast();
                continue;
            }
            location.append(component);
            const auto link = m_links.constFind(location.join('/'));
            if (link != m_links.constEnd()) {
                // The link's name gives way to its target, resolved from the folder the link is
                // in. `location` is shared with the inner call, so the remaining components go on
                // from where the link led: a ".." after a link climbs from its destination, as in
                // the kernel.
                location.removeLast();
                if (!resolve(location, link.value(), hops - 1))
                    return false;
            }
        }
        return true;
    }

    bool m_skipSignature;
    QHash<QByteArray, QByteArray> m_links;
    qsizetype m_count = 0;
    // What is left of maxBytes; sha256 lowers it as files are read.
    qint64 m_budget = maxBytes;
};

} // namespace

// A negative descriptor stands for a failed open, so the result of open() can be wrapped unchecked
// and asked about with valid().
FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Gives an invalid descriptor on failure. O_NOFOLLOW concerns the last component alone: a link
// there is refused, while links earlier in the path are followed.
FileDescriptor openDirectory(const QString &path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// An Ed25519 private key is any 32 random bytes, so no further derivation is needed. Empty when
// the random generator fails; callers must check before using it.
QByteArray newPrivateKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(keySize)) != 1)
        return {};
    return key;
}

// Empty when the private key can't be loaded, as with one of the wrong length. `length` goes in as
// the room available and comes back as the bytes written.
QByteArray publicKeyOf(const QByteArray &privateKey)
{
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(privateKey.constData()),
                                                size_t(privateKey.size())));
    QByteArray publicKey(keySize, Qt::Uninitialized);
    size_t length = size_t(publicKey.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(publicKey.data()), &length) != 1
        || length != size_t(keySize))
        return {};
    return publicKey;
}

std::optional<QByteArray> keyFromHex(const QByteArray &hex)
{
    if (!isLowerHex(hex, keySize * 2))
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

QByteArray privateKeyFile(const QByteArray &privateKey)
{
    return privateKey.toHex() + '\n';
}

// Accepts exactly what privateKeyFile writes: 64 lower-case hex digits and one newline. A "\r\n"
// ending leaves 65 characters and is refused.
std::optional<QByteArray> privateKeyFromFile(const QByteArray &file)
{
    if (!file.endsWith('\n'))
        return std::nullopt;
    return keyFromHex(file.chopped(1));
}

// Lays out the body, a newline, 128 hex digits and a newline. The body must not hold a newline
// itself, since sealedBody splits at the first one; compact JSON has none, as it escapes those
// inside strings. Empty on failure.
QByteArray seal(const QByteArray &body, const QByteArray &privateKey)
{
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(privateKey.constData()),
                                                size_t(privateKey.size())));
    const MdCtx context(EVP_MD_CTX_new());
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Ed25519 does its own hashing, so no digest is named, and it signs in one call over the whole
    // body rather than in pieces.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size())) != 1)
        return {};
    return body + '\n' + signature.toHex() + '\n';
}

// Takes the body out by layout alone and does not verify the signature. The size must fit exactly:
// a body of 100 bytes makes a sealed text of 100 + 1 + 128 + 1 = 230.
std::optional<QByteArray> sealedBody(const QByteArray &sealed)
{
    const qsizetype split = sealed.indexOf('\n');
    if (split < 0 || sealed.size() != split + 1 + signatureSize * 2 + 1 || !sealed.endsWith('\n')
        || !isLowerHex(sealed.mid(split + 1, signatureSize * 2), signatureSize * 2))
        return std::nullopt;
    return sealed.left(split);
}

// `body` is written only when the signature holds, so on any other outcome the caller's value is
// unchanged. A public key of the wrong size counts as malformed; a failure inside OpenSSL counts
// as a bad signature.
Unseal unseal(const QByteArray &sealed, const QByteArray &publicKey, QByteArray &body)
{
    const std::optional<QByteArray> candidate = sealedBody(sealed);
    if (!candidate || publicKey.size() != keySize)
        return Unseal::malformed;
    const QByteArray signature = QByteArray::fromHex(sealed.mid(candidate->size() + 1, signatureSize * 2));

    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                               size_t(publicKey.size())));
    const MdCtx context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(candidate->constData()),
                            size_t(candidate->size()))
            != 1)
        return Unseal::badSignature;
    body = *candidate;
    return Unseal::ok;
}

// Team identifiers end up between double quotes in a requirement text, which has no escapes.
bool validTeam(const QString &team)
{
    return !team.isEmpty() && std::none_of(team.begin(), team.end(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}

// QJsonObject keeps its keys sorted, so the same certificate gives the same bytes whatever order
// the keys are listed in here.
QByteArray certificateBody(const Certificate &certificate)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), certificateType},
                                     {QStringLiteral("team"), certificate.team},
                                     {QStringLiteral("key"), QString::fromLatin1(certificate.publicKey.toHex())}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Certificate> parseCertificate(const QByteArray &body)
{
    const std::optional<QJsonObject> document = parseObject(body);
    if (!document)
        return std::nullopt;
    const std::optional<QJsonObject> object =
        objectWithTexts(*document, {QStringLiteral("type"), QStringLiteral("team"), QStringLiteral("key")});
    if (!object || object->value(QStringLiteral("type")).toString() != certificateType)
        return std::nullopt;
    const QString team = object->value(QStringLiteral("team")).toString();
    // toLatin1 turns characters outside Latin-1 into "?", which keyFromHex then refuses.
    const std::optional<QByteArray> key = keyFromHex(object->value(QStringLiteral("key")).toString().toLatin1());
    if (!validTeam(team) || !key)
        return std::nullopt;
    return Certificate{team, *key};
}

// Writes the entries in the order given. parseManifest accepts only strictly rising paths, so they
// must come sorted, as walk() leaves them.
QByteArray manifestBody(const Manifest &manifest)
{
    QJsonArray entries;
    for (const Entry &entry : manifest.entries) {
        QJsonObject object{{QStringLiteral("path"), QString::fromUtf8(entry.path)}};
        switch (entry.type) {
        case Entry::Type::file:
            object.insert(QStringLiteral("type"), QStringLiteral("file"));
            object.insert(QStringLiteral("sha256"), QString::fromLatin1(entry.sha256));
            // Octal without a leading zero: 0755 becomes "755" and 04755 becomes "4755", both
            // within the four digits modeFromText takes.
            object.insert(QStringLiteral("mode"), QString::number(entry.mode, 8));
            break;
        case Entry::Type::directory:
            object.insert(QStringLiteral("type"), QStringLiteral("directory"));
            object.insert(QStringLiteral("mode"), QString::number(entry.mode, 8));
            break;
        case Entry::Type::symlink:
            object.insert(QStringLiteral("type"), QStringLiteral("symlink"));
            object.insert(QStringLiteral("target"), QString::fromUtf8(entry.target));
            break;
        }
        entries.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), manifestType},
                                     {QStringLiteral("identifier"), manifest.identifier},
                                     {QStringLiteral("entries"), entries}})
        .toJson(QJsonDocument::Compact);
}

// Refuses the whole manifest on the first thing out of place, so a caller never gets part of a
// list. An empty list of entries is accepted.
std::optional<Manifest> parseManifest(const QByteArray &body)
{
    const std::optional<QJsonObject> document = parseObject(body);
    if (!document || keySet(*document) != QSet<QString>{QStringLiteral("type"), QStringLiteral("identifier"), QStringLiteral("entries")}
        || document->value(QStringLiteral("type")) != QJsonValue(manifestType)
        || !document->value(QStringLiteral("identifier")).isString()
        || !document->value(QStringLiteral("entries")).isArray())
        return std::nullopt;

    Manifest manifest{document->value(QStringLiteral("identifier")).toString(), {}};
    const QJsonArray entries = document->value(QStringLiteral("entries")).toArray();
    for (const QJsonValue &value : entries) {
        // A value that is no object, or has no textual type, reads as an empty string here. It
        // then fits none of the branches, `object` stays empty, and the check below them refuses
        // it.
        const QString type = value.toObject().value(QStringLiteral("type")).toString();
        Entry entry;
        std::optional<QJsonObject> object;
        if (type == QStringLiteral("file")) {
            object = objectWithTexts(value, {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("sha256"),
                                             QStringLiteral("mode")});
            entry.type = Entry::Type::file;
            // When the keys were wrong the digest is left empty, which the length check on the
            // next lines refuses.
            entry.sha256 = object ? object->value(QStringLiteral("sha256")).toString().toLatin1() : QByteArray();
            if (!isLowerHex(entry.sha256, 64))
                return std::nullopt;
        } else if (type == QStringLiteral("directory")) {
            object = objectWithTexts(value, {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("mode")});
            entry.type = Entry::Type::directory;
        } else if (type == QStringLiteral("symlink")) {
            object = objectWithTexts(value, {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("target")});
            entry.type = Entry::Type::symlink;
            entry.target = object ? object->value(QStringLiteral("target")).toString().toUtf8() : QByteArray();
        }
        if (!object)
            return std::nullopt;
        if (entry.type != Entry::Type::symlink) {
            const std::optional<int> mode = modeFromText(object->value(QStringLiteral("mode")).toString());
            if (!mode)
                return std::nullopt;
            entry.mode = *mode;
        }
        entry.path = object->value(QStringLiteral("path")).toString().toUtf8();
        // Strictly increasing paths: one reading, no duplicates.
        if (!validPath(entry.path) || (!manifest.entries.isEmpty() && manifest.entries.last().path >= entry.path))
            return std::nullopt;
        manifest.entries.append(entry);
    }
    return manifest;
}

// Of the mode only the execute bits count: 0755 and 0775 match, while 0755 and 0644 do not. For
// directories and links the digest is empty on both sides, as is the target for anything but a
// link.
bool matches(const Entry &present, const Entry &sealed)
{
    constexpr int executeBits = 0111;
    return present.path == sealed.path && present.type == sealed.type && present.sha256 == sealed.sha256
        && present.target == sealed.target && (present.mode & executeBits) == (sealed.mode & executeBits);
}

// Returns 0 or the status that stopped it; `entries` is replaced only on success.
int walk(int directoryFd, QList<Entry> &entries, bool skipSignature)
{
    Walker walker(skipSignature);
    int status = walker.walk(directoryFd, {}, 0);
    if (status == 0)
        status = walker.checkLinks();
    if (status != 0)
        return status;
    // The file system lists names in no set order, and the walk's order differs from that of whole
    // paths: "lib-old" sorts between "lib" and "lib/x", since "-" comes before "/". The sort
    // compares bytes, as parseManifest does.
    std::sort(walker.entries.begin(), walker.entries.end(),
              [](const Entry &a, const Entry &b) { return a.path < b.path; });
    entries = walker.entries;
    return 0;
}

// Reads a regular file of at most `limit` bytes, the limit itself included. The size is checked
// again while reading, because the file may grow after fstat.
std::optional<QByteArray> readFile(int directoryFd, const char *name, qint64 limit)
{
    const FileDescriptor file(::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info{};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 || content.size() + count > limit)
            return std::nullopt;
        if (count == 0)
            return content;
        content.append(buffer, count);
    }
}

} // namespace BundleSignature

namespace BundleSignature {

namespace {

// The names in a directory, "." and ".." left out; nothing when it cannot be listed.
std::optional<QList<QByteArray>> names(int directoryFd)
{
    const int listingFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *directory = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (!directory) {
        if (listingFd >= 0)
            ::close(listingFd);
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(directory);
    return names;
}

// Device and inode together tell one directory from another, whatever name or path led to it.
struct Identity
{
    dev_t device;
    ino_t inode;
    friend bool operator==(const Identity &, const Identity &) = default;
};

std::optional<Identity> identity(int fd)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// A directory met on the way down: who it is, and the name of the child being emptied.
struct Level
{
    Identity identity;
    QByteArray child;
};

} // namespace

// True once nothing of that name is left, also when there was nothing to begin with. A link is
// removed itself, never what it points to.
bool removeEntry(int directoryFd, const QByteArray &name)
{
    // A name longer than the file system takes names nothing there.
    if (::unlinkat(directoryFd, name.constData(), 0) == 0 || errno == ENOENT || errno == ENAMETOOLONG)
        return true;
    // Linux answers EISDIR when asked to unlink a directory, while POSIX names EPERM. EPERM can
    // also mean a file that may not be removed; the open below then fails, as it is no directory,
    // and the result is false.
    if (errno != EISDIR && errno != EPERM)
        return false;

    // Down the tree one directory at a time, holding one descriptor and, for the way back up, the
    // identity of each directory above (so a ".." that leads elsewhere stops the removal). No
    // path is ever formed, so neither odd names nor depth get in the way.
    int current = ::openat(directoryFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (current < 0)
        return false;
    // Grows by one on each step down and shrinks on each step up; empty means that `current` is
    // the directory being removed.
    QList<Level> above;
    for (;;) {
        const std::optional<QList<QByteArray>> children = names(current);
        if (!children) {
            ::close(current);
            return false;
        }
        // Stops at the first subdirectory; its siblings wait until the climb back, when this
        // directory is listed afresh. With "a" holding folder "b" and file "f", that may mean:
        // enter "b", find it empty, climb, remove "b", list "a" again, remove "f", then remove
        // "a". Empty means none was found, as no directory entry has an empty name.
        QByteArray subdirectory;
        for (const QByteArray &child : *children) {
            if (::unlinkat(current, child.constData(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR && errno != EPERM) {
                ::close(current);
                return false;
            }
            subdirectory = child;
            break;
        }
        if (!subdirectory.isEmpty()) {
            // Taken while the directory is still open, since it is closed next and must be
            // recognised on the way back.
            const std::optional<Identity> here = identity(current);
            const int next = ::openat(current, subdirectory.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(current);
            if (!here || next < 0) {
                if (next >= 0)
                    ::close(next);
                return false;
            }
            above.append(Level{*here, subdirectory});
            current = next;
            continue;
        }
        // This directory is empty: climb back and remove it from its parent.
        if (above.isEmpty()) {
            ::close(current);
            return ::unlinkat(directoryFd, name.constData(), AT_REMOVEDIR) == 0;
        }
        const Level level = above.takeLast();
        const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        if (parent < 0)
            return false;
        // If the identity can't be read the optional is empty, which differs from any recorded
        // one, so that stops the removal too. AT_REMOVEDIR fails on a directory that has been
        // filled again meanwhile.
        if (identity(parent) != level.identity || ::unlinkat(parent, level.child.constData(), AT_REMOVEDIR) != 0) {
            ::close(parent);
            return false;
        }
        current = parent;
    }
}

// Opens the folder holding the entry and removes the entry by name. Links on the way to that
// folder are followed, one at the end of the path is not. False when the folder can't be opened,
// even though a missing entry in an existing folder counts as removed.
bool removePath(const QString &path)
{
    const QFileInfo entry(path);
    const FileDescriptor parent(::open(QFile::encodeName(entry.absolutePath()).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent.valid() && removeEntry(parent.get(), QFile::encodeName(entry.fileName()));
}

} // namespace BundleSignature
