#pragma once

#include "platform/Keychain.h"

// The credential store on the Secret Service (libsecret's password calls), in the default
// collection. A locked item reads as a failure; no read ever prompts for the keyring's password. Items are matched by their "service" and "account" attributes alone, so
// an item another Secret Service client stored with the same attributes is ours too.
class SecretServiceKeychain final : public Keychain
{
public:
    [[nodiscard]] std::optional<QString> get(const QString &key) const override;
    // libsecret's asynchronous search: the event loop goes on while the store answers.
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) const override;
    bool set(const QString &value, const QString &key) override;
    void remove(const QString &key) override;
};
