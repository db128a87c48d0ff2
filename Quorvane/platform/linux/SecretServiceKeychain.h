#pragma once

#include "platform/Keychain.h"

#include <QList>
#include <QPointer>

class SecretSearch;

// The credential store on the Secret Service (libsecret's password calls), in the default
// collection. Items are matched by their "service" and "account" attributes alone, so an item
// another Secret Service client stored with the same attributes is ours too. A locked item reads
// as a failure; no read ever prompts for the keyring's password.
class SecretServiceKeychain final : public Keychain
{
public:
    SecretServiceKeychain() = default;
    // Reads still waiting end as failed.
    ~SecretServiceKeychain() override;
    SecretServiceKeychain(const SecretServiceKeychain &) = delete;
    SecretServiceKeychain &operator=(const SecretServiceKeychain &) = delete;

    [[nodiscard]] std::optional<QString> get(const QString &key) const override;
    // libsecret's asynchronous search: the event loop goes on while the store answers.
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) const override;
    bool set(const QString &value, const QString &key) override;
    void remove(const QString &key) override;

private:
    mutable QList<QPointer<SecretSearch>> m_searches;
};
