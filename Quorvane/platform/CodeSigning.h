#pragma once

#include <QString>
#include <optional>

// Every way a signature check can fail, each with its own status. The updater shows the status
// to the user inside its failure text, so the values never change once released.
enum CodeSigningStatus : int {
    codeSigningOK = 0,
    notABundle = -1, // the path is not a directory that can be examined
    requirementSyntax = -2, // the requirement text is not the three clauses we accept
    unsupportedFlags = -3, // a validation flag this platform does not know
    noAnchor = -4, // this build carries no release anchor
    noSignature = -10, // no _CodeSignature with a certificate and a manifest
    badCertificate = -11, // the certificate cannot be read
    certificateNotFromAnchor = -12, // the certificate is not signed by the release anchor
    badManifest = -13, // the manifest cannot be read
    manifestNotFromTeam = -14, // the manifest is not signed by the certificate's team key
    identifierMismatch = -15, // the manifest names another bundle identifier
    teamMismatch = -16, // the certificate names another team
    digestMismatch = -17, // an entry differs from its manifest line
    unlistedEntry = -18, // an entry the manifest does not list
    missingEntry = -19, // a listed entry is not there
    forbiddenEntryType = -20, // a device, pipe, socket or an unrepresentable name
    linkLeadsOut = -21, // a symbolic link that is absolute or resolves outside
    bundleTooLarge = -22, // more entries or bytes than a bundle may hold
    unreadableEntry = -23, // an entry could not be read
};

// The validation flags of a validity check.
enum CodeSigningFlag : int {
    checkAllArchitectures = 1,
    checkNestedCode = 8,
    strictValidation = 16,
};

// A compiled requirement: the chain ends at the release anchor, the bundle has this identifier
// and the certificate this team.
struct CodeRequirement
{
    QString identifier;
    QString teamID;
};

// The platform's code-signing services. Each operation returns a status: 0 or one of the
// negative values above.
class CodeSigning
{
public:
    virtual ~CodeSigning() = default;
    // The running bundle's team, when its certificate verifies against the release anchor.
    [[nodiscard]] virtual std::optional<QString> selfTeamID() const = 0;
    // 0 when the path is a bundle directory that can be examined.
    [[nodiscard]] virtual int staticCode(const QString &bundlePath) const = 0;
    // 0 when the text compiles; the compiled form is written to `requirement`.
    [[nodiscard]] virtual int compileRequirement(const QString &text, CodeRequirement &requirement) const = 0;
    // 0 when the bundle is signed, whole and meets the requirement.
    [[nodiscard]] virtual int checkValidity(const QString &bundlePath, const CodeRequirement &requirement,
                                            int flags) const = 0;
};
