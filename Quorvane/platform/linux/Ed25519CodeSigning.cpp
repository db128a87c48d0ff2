/*
 * Verifies a bundle through two signatures, the anchor's over the certificate and the certified
 * team key's over the manifest, then compares the manifest with the tree on disk.
 * compileRequirement turns the requirement text into the identifier and team that checkValidity
 * demands, so it runs first. checkValidity stops at the first failure and returns its status, or 0
 * when everything agrees. The object keeps just the anchor and its own bundle's path, so each call
 * reads the disk afresh.
 */
#include "platform/linux/Ed25519CodeSigning.h"

#include "signature/BundleWalk.h"
#include "signature/Documents.h"
#include "signature/Keys.h"
#include "signature/SealedDocument.h"

#include <fcntl.h>

using namespace BundleSignature;

namespace {

constexpr qint64 maxCertificateBytes = 64 * 1024;
constexpr qint64 maxManifestBytes = 64 * 1024 * 1024;

// Opened relative to the bundle's descriptor, so both stay in the same directory even if the path
// is renamed meanwhile. A _CodeSignature that is a link or a plain file gives an invalid
// descriptor, which callers must test for.
FileDescriptor openSignature(const FileDescriptor &bundle)
{
    return FileDescriptor(::openat(bundle.get(), directoryName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The certificate under the anchor: 0 and the certificate, or the reason it does not verify.
int readCertificate(const FileDescriptor &signature, const QByteArray &anchor, Certificate &certificate)
{
    // The constructor leaves the anchor empty when its hex does not parse, so every certificate
    // check then ends here, before a file is read.
    if (anchor.isEmpty())
        return noAnchor;
    const std::optional<QByteArray> sealed = readFile(signature.get(), certificateName, maxCertificateBytes);
    if (!sealed)
        return noSignature;
    QByteArray body;
    switch (unseal(*sealed, anchor, body)) {
    case Unseal::malformed:
        return badCertificate;
    case Unseal::badSignature:
        return certificateNotFromAnchor;
    case Unseal::ok:
        break;
    }
    const std::optional<Certificate> parsed = parseCertificate(body);
    if (!parsed)
        return badCertificate;
    // Written on success alone: after any other status the caller's certificate is as it was.
    certificate = *parsed;
    return 0;
}

// The one text between the double quotes that start at `from`, or nothing.
std::optional<QString> quoted(const QString &text, qsizetype &from)
{
    if (from >= text.size() || text.at(from) != QLatin1Char('"'))
        return std::nullopt;
    const qsizetype end = text.indexOf(QLatin1Char('"'), from + 1);
    if (end < 0)
        return std::nullopt;
    const QString value = text.mid(from + 1, end - from - 1);
    // The requirement language treats a backslash as an escape, which this form has no use for.
    if (value.contains(QLatin1Char('\\')))
        return std::nullopt;
    // Moves past the closing quote only on success. With from at 0 in "ab" and, the closing quote
    // is at 3, the value is ab and from becomes 4. An empty pair of quotes gives an empty value,
    // not a failure.
    from = end + 1;
    return value;
}

} // namespace

Ed25519CodeSigning::Ed25519CodeSigning(const QByteArray &anchorHex, QString selfBundle)
    : m_anchor(keyFromHex(anchorHex).value_or(QByteArray()))
    , m_selfBundle(std::move(selfBundle))
{}

// Verifies the certificate under the anchor but reads neither the manifest nor the other files, so
// a team here says nothing about the bundle's contents.
std::optional<QString> Ed25519CodeSigning::selfTeamID() const
{
    const FileDescriptor bundle = openDirectory(m_selfBundle);
    if (!bundle.valid())
        return std::nullopt;
    const FileDescriptor signature = openSignature(bundle);
    Certificate certificate;
    if (!signature.valid() || readCertificate(signature, m_anchor, certificate) != 0)
        return std::nullopt;
    return certificate.team;
}

// Tells only whether the path opens as a directory; signatures are left to checkValidity.
int Ed25519CodeSigning::staticCode(const QString &bundlePath) const
{
    return openDirectory(bundlePath).valid() ? 0 : notABundle;
}

// Only the one requirement the updater asks for, to the letter:
//   anchor apple generic and identifier "<id>" and certificate leaf[subject.OU] = "<team>"
// Its first clause stands for "the chain ends at our release anchor".
int Ed25519CodeSigning::compileRequirement(const QString &text, CodeRequirement &requirement) const
{
    const QString anchorClause = QStringLiteral("anchor apple generic and identifier ");
    const QString teamClause = QStringLiteral(" and certificate leaf[subject.OU] = ");
    if (!text.startsWith(anchorClause))
        return requirementSyntax;
    qsizetype position = anchorClause.size();
    const std::optional<QString> identifier = quoted(text, position);
    // mid returns a shorter string when the text ends early, so a cut-off clause compares unequal
    // and is refused too.
    if (!identifier || text.mid(position, teamClause.size()) != teamClause)
        return requirementSyntax;
    position += teamClause.size();
    const std::optional<QString> team = quoted(text, position);
    // The closing quote must be the last character, so a further clause or even a trailing space
    // is a syntax error.
    if (!team || position != text.size())
        return requirementSyntax;
    requirement = CodeRequirement{*identifier, *team};
    return 0;
}

int Ed25519CodeSigning::checkValidity(const QString &bundlePath, const CodeRequirement &requirement, int flags) const
{
    // Every check below is always made; the flags name no lighter mode.
    if ((flags & ~(checkAllArchitectures | checkNestedCode | strictValidation)) != 0)
        return unsupportedFlags;
    const FileDescriptor bundle = openDirectory(bundlePath);
    if (!bundle.valid())
        return notABundle;
    const FileDescriptor signature = openSignature(bundle);
    if (!signature.valid())
        return noSignature;

    Certificate certificate;
    if (const int status = readCertificate(signature, m_anchor, certificate); status != 0)
        return status;
    if (certificate.team != requirement.teamID)
        return teamMismatch;

    const std::optional<QByteArray> sealed = readFile(signature.get(), manifestName, maxManifestBytes);
    if (!sealed)
        return noSignature;
    QByteArray body;
    // The key comes from the certificate, so this must follow readCertificate: the manifest is
    // worth no more than the anchor's signature over that key.
    switch (unseal(*sealed, certificate.publicKey, body)) {
    case Unseal::malformed:
        return badManifest;
    case Unseal::badSignature:
        return manifestNotFromTeam;
    case Unseal::ok:
        break;
    }
    const std::optional<Manifest> manifest = parseManifest(body);
    if (!manifest)
        return badManifest;
    if (manifest->identifier != requirement.identifier)
        return identifierMismatch;

    // _CodeSignature holds the two files and nothing else.
    QList<Entry> own;
    // Passes false because this walk starts inside _CodeSignature; the walk of the bundle below
    // passes true to leave that directory out.
    if (const int status = walk(signature.get(), own, false); status != 0)
        return status;
    for (const Entry &entry : std::as_const(own)) {
        if (entry.path != certificateName && entry.path != manifestName)
            return unlistedEntry;
    }

    QList<Entry> present;
    if (const int status = walk(bundle.get(), present, true); status != 0)
        return status;
    // Both lists are sorted by path: the first difference decides.
    qsizetype listed = 0;
    for (const Entry &entry : std::as_const(present)) {
        // With a, b, c listed and a, c present, the walk reaches c while b is due; b sorts before
        // c, so b is missing. With a, c listed and a, b present, c does not sort before b, so b is
        // unlisted.
        if (listed < manifest->entries.size() && manifest->entries.at(listed).path < entry.path)
            return missingEntry;
        if (listed == manifest->entries.size() || manifest->entries.at(listed).path != entry.path)
            return unlistedEntry;
        if (!matches(entry, manifest->entries.at(listed)))
            return digestMismatch;
        ++listed;
    }
    // Listed entries left over sort after everything present: with a, b listed and only a present,
    // the count stops at 1 of 2.
    return listed == manifest->entries.size() ? 0 : missingEntry;
}
