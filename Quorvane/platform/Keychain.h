#pragma once

#include "platform/UserFacingError.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// A credential store that could not answer: locked, or not reachable. It says nothing about
// whether an item is there, so nobody reads it as a missing sign-in.
class KeychainError final : public UserFacingError
{
public:
    KeychainError()
        : UserFacingError(QStringLiteral("Couldn't read your sign-in from the keyring. Unlock it and try again."))
    {}
};

// Texts kept in the desktop's credential store under a short key, all under the service
// "QuorvaneCloud". Every call goes to the store; nothing is cached. A read gives nothing only
// when the item is missing; a failed read throws KeychainError. A failed write leaves no item
// and returns false.
class Keychain
{
public:
    virtual ~Keychain() = default;
    // Blocks until the store answers. Throws KeychainError.
    [[nodiscard]] virtual std::optional<QString> get(const QString &key) const = 0;
    // The same read, while the event loop goes on. Throws KeychainError.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) const { co_return get(key); }
    virtual bool set(const QString &value, const QString &key) = 0;
    virtual void remove(const QString &key) = 0;
};
