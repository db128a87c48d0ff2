#pragma once

#include "platform/CodeSigning.h"

#include <QByteArray>

// Bundle signatures checked against a release anchor (an Ed25519 public key): the anchor
// certifies a team's key, the team key signs the bundle's manifest (see signature/Documents.h).
class Ed25519CodeSigning final : public CodeSigning
{
public:
    // `anchorHex` is the anchor's public key in hex; an empty or malformed one trusts nothing.
    // `selfBundle` is the running bundle's directory.
    Ed25519CodeSigning(const QByteArray &anchorHex, QString selfBundle);

    [[nodiscard]] std::optional<QString> selfTeamID() const override;
    [[nodiscard]] int staticCode(const QString &bundlePath) const override;
    [[nodiscard]] int compileRequirement(const QString &text, CodeRequirement &requirement) const override;
    [[nodiscard]] int checkValidity(const QString &bundlePath, const CodeRequirement &requirement,
                                    int flags) const override;

private:
    QByteArray m_anchor;
    QString m_selfBundle;
};
