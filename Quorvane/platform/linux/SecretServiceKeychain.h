#pragma once

#include "platform/Keychain.h"

// The credential store on the Secret Service (libsecret's synchronous password calls), in the
// default collection. Items are matched by their "service" and "account" attributes alone, so
// an item another Secret Service client stored with the same attributes is ours too.
class SecretServiceKeychain final : public Keychain
{
public:
    [[nodiscard]] std::optional<QString> get(const QString &key) const override;
    void set(const QString &value, const QString &key) override;
    void remove(const QString &key) override;
};
