// GLib names a struct member `signals`, which Qt defines as a keyword: libsecret comes first.
#include <libsecret/secret.h>

#include "platform/linux/SecretServiceKeychain.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

constexpr char service[] = "QuorvaneCloud";

// "Don't match name": an item another Secret Service client stored with the same service and
// account is ours too.
const SecretSchema *schema()
{
    static const SecretSchema schema = [] {
        SecretSchema schema{};  // the attribute list ends at the first entry without a name
        schema.name = "app.quorvane.Quorvane";
        schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &schema;
}

void clear(const QByteArray &account)
{
    GError *error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account",
                               account.constData(), nullptr);
    g_clear_error(&error);
}

bool store(const QString &value, const QByteArray &account)
{
    const QByteArray data = value.toUtf8();
    SecretValue *secret = secret_value_new(data.constData(), data.size(), "text/plain");
    const QByteArray label = QStringLiteral("Quorvane: %1").arg(QString::fromUtf8(account)).toUtf8();
    GError *error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                              secret, nullptr, &error, "service", service, "account",
                                                              account.constData(), nullptr);
    g_clear_error(&error);
    secret_value_unref(secret);
    return stored;
}

// How many items, ours or another client's, the service and account find.
int matchingItems(const QByteArray &account)
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service", service,
                                               "account", account.constData(), nullptr);
    g_clear_error(&error);
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

} // namespace

std::optional<QString> SecretServiceKeychain::get(const QString &key) const
{
    GError *error = nullptr;
    SecretValue *secret = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service, "account", key.toUtf8().constData(), nullptr);
    g_clear_error(&error);
    if (!secret)
        return std::nullopt;

    gsize length = 0;
    const gchar *bytes = secret_value_get(secret, &length);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes, qsizetype(length)));
    secret_value_unref(secret);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void SecretServiceKeychain::set(const QString &value, const QString &key)
{
    const QByteArray account = key.toUtf8();
    // The Secret Service replaces an item with the same attributes in one step, so the old
    // value stays until the new one is stored: deleting first would lose the sign-in whenever
    // the add failed.
    if (!store(value, account))
        return;
    // An item another client stored under the same service and account, with attributes of
    // its own, is not replaced and might be the one found next time: only then the old items go.
    if (matchingItems(account) > 1) {
        clear(account);
        store(value, account);
    }
}

void SecretServiceKeychain::remove(const QString &key)
{
    clear(key.toUtf8());
}
