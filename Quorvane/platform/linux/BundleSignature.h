#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The files of a bundle signature and the bundle walk they describe, shared by the app (which
// checks) and the release tool (which signs).
//
// Keys are Ed25519. A private key file holds the 32-byte seed as 64 lower-case hex digits and a
// newline. A sealed document is one line of compact JSON (the exact bytes that are signed), a
// newline, the 64-byte signature as 128 lower-case hex digits, and a newline.
//
//   <bundle>/_CodeSignature/certificate   sealed by the release anchor:
//       {"key":"<team public key, hex>","team":"<team identifier>","type":"quorvane-team-certificate"}
//   <bundle>/_CodeSignature/manifest      sealed by the team key:
//       {"entries":[…],"identifier":"<bundle identifier>","type":"quorvane-bundle-manifest"}
//
// The manifest lists every entry of the bundle except _CodeSignature itself, sorted by the UTF-8
// bytes of its path ("/"-separated, relative to the bundle):
//       {"mode":"755","path":"bin","type":"directory"}
//       {"mode":"755","path":"bin/quorvane","sha256":"<hex>","type":"file"}
//       {"path":"lib/libx.so","target":"libx.so.1","type":"symlink"}
// "mode" holds the permission bits in octal, 1 to 4 digits. The execute bits must match what is
// on disk: a program that lost its bit fails like a changed file. Read and write bits may differ,
// because the install gives the owner write access so the tree can be removed again. A link has
// no mode of its own.
//
// Manifests of the first form, whose entries had no "mode", are refused: they cannot tell a
// program from a data file. The documents around it (the sealed form, the certificate) are
// unchanged, so only the signing tool and the checking app had to change together.
// The "type" inside each document keeps a signature made for one kind from passing as the other.
namespace BundleSignature {

inline constexpr char directoryName[] = "_CodeSignature";
inline constexpr char certificateName[] = "certificate";
inline constexpr char manifestName[] = "manifest";

// An open file descriptor, closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A bundle's directory for reading, never through a link.
[[nodiscard]] FileDescriptor openDirectory(const QString &path);

// Raw key bytes: 32-byte public keys and 32-byte private seeds.
[[nodiscard]] QByteArray newPrivateKey();
[[nodiscard]] QByteArray publicKeyOf(const QByteArray &privateKey);
[[nodiscard]] std::optional<QByteArray> keyFromHex(const QByteArray &hex);
[[nodiscard]] QByteArray privateKeyFile(const QByteArray &privateKey);
[[nodiscard]] std::optional<QByteArray> privateKeyFromFile(const QByteArray &file);

// A sealed document: the body and the signature over exactly its bytes.
[[nodiscard]] QByteArray seal(const QByteArray &body, const QByteArray &privateKey);
// The body when `sealed` has the sealed form and its signature verifies under `publicKey`.
enum class Unseal { ok, malformed, badSignature };
[[nodiscard]] Unseal unseal(const QByteArray &sealed, const QByteArray &publicKey, QByteArray &body);
// The body of a well-formed sealed document, its signature unchecked: for the signer, which
// holds no anchor to check it with.
[[nodiscard]] std::optional<QByteArray> sealedBody(const QByteArray &sealed);

struct Certificate
{
    QString team;
    QByteArray publicKey;
};
[[nodiscard]] bool validTeam(const QString &team);
[[nodiscard]] QByteArray certificateBody(const Certificate &certificate);
[[nodiscard]] std::optional<Certificate> parseCertificate(const QByteArray &body);

struct Entry
{
    enum class Type { file, directory, symlink };
    QByteArray path;   // UTF-8
    Type type = Type::file;
    QByteArray sha256; // hex, files only
    QByteArray target; // symbolic links only
    int mode = 0;      // permission bits, files and directories only
    friend bool operator==(const Entry &, const Entry &) = default;
};

// Whether the entry found on disk is the one the manifest sealed: the same path, type, content
// or target, and the same execute bits.
[[nodiscard]] bool matches(const Entry &present, const Entry &sealed);

struct Manifest
{
    QString identifier;
    QList<Entry> entries;
};
[[nodiscard]] QByteArray manifestBody(const Manifest &manifest);
[[nodiscard]] std::optional<Manifest> parseManifest(const QByteArray &body);

// Reads what a directory holds, never following a link: 0 and the sorted entries, or the first
// negative status of CodeSigningStatus met on the way (a forbidden entry, a link leading out, a
// bundle too large, an unreadable entry). A bundle's own _CodeSignature is left out.
[[nodiscard]] int walk(int directoryFd, QList<Entry> &entries, bool skipSignature);

// A file of at most `limit` bytes under `directoryFd`, never through a link.
[[nodiscard]] std::optional<QByteArray> readFile(int directoryFd, const char *name, qint64 limit);

// Removes the entry `name` under `directoryFd` and, when it is a directory, everything below it,
// whatever the names and however deep: each step is relative to a directory descriptor and no
// link is followed (a link is removed, never what it points to). True when nothing is left.
[[nodiscard]] bool removeEntry(int directoryFd, const QByteArray &name);
// The same for a path: the entry it names, never following a link in its last component.
[[nodiscard]] bool removePath(const QString &path);

} // namespace BundleSignature
