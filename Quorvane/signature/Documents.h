#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The documents of a bundle signature, shared by the app (which checks them) and the release
// tool (which writes them). Each is sealed (see SealedDocument.h):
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
    QByteArray path; // UTF-8
    Type type = Type::file;
    QByteArray sha256; // hex, files only
    QByteArray target; // symbolic links only
    int mode = 0; // permission bits, files and directories only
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

} // namespace BundleSignature
