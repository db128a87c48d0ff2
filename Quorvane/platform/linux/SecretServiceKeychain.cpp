// GLib names a struct member `signals`, which Qt defines as a keyword: libsecret comes first.
#include <libsecret/secret.h>

#include "platform/linux/SecretServiceKeychain.h"

#include <QByteArray>
#include <QStringDecoder>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace {

constexpr char service[] = "QuorvaneCloud";

// "Don't match name": an item another Secret Service client stored with the same service and
// account is ours too.
const SecretSchema *schema()
{
    static const SecretSchema schema = [] {
        SecretSchema schema{}; // the attribute list ends at the first entry without a name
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
    secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account", account.constData(), nullptr);
    g_clear_error(&error);
}

bool store(const QString &value, const QByteArray &account)
{
    const QByteArray data = value.toUtf8();
    SecretValue *secret = secret_value_new(data.constData(), data.size(), "text/plain");
    const QByteArray label = QStringLiteral("Quorvane: %1").arg(QString::fromUtf8(account)).toUtf8();
    GError *error = nullptr;
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret, nullptr,
                                          &error, "service", service, "account", account.constData(), nullptr);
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

// What a search for one item found: its text, nothing, or a store that could not answer.
struct Found
{
    bool failed = false;
    std::optional<QString> value;
};

// Takes the search's list and error. A locked item is a failure, not a missing one: its value
// can't be read until the user unlocks the keyring, and the search never asks them to (a
// background read must not pop up a password prompt).
Found firstSecret(GList *items, GError *error)
{
    Found found;
    if (error) {
        g_error_free(error);
        found.failed = true;
    } else if (items) {
        SecretItem *item = SECRET_IS_ITEM(items->data) ? SECRET_ITEM(items->data) : nullptr;
        SecretValue *secret = item && !secret_item_get_locked(item) ? secret_item_get_secret(item) : nullptr;
        if (!secret) {
            found.failed = true;
        } else {
            gsize length = 0;
            const gchar *bytes = secret_value_get(secret, &length);
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder(QByteArrayView(bytes, qsizetype(length)));
            secret_value_unref(secret);
            // Not text: not an item of ours, whatever its attributes say.
            if (!decoder.hasError())
                found.value = text;
        }
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

} // namespace

// One search under way: its outcome, and a signal when it is there. Its reader and the search's
// callback share it and the last of them frees it, so it is there whenever the callback comes,
// even after its reader gave up, and while the reader's wake-up, queued on it, is on its way.
class SecretSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretSearch)

public:
    SecretSearch() = default;
    ~SecretSearch() override { g_object_unref(cancellable); }

    // Ends the wait at once as a failure; the callback still comes, cancelled.
    void abandon()
    {
        failed = true;
        value.reset();
        g_cancellable_cancel(cancellable);
        Q_EMIT finished();
    }

    GCancellable *const cancellable = g_cancellable_new();
    bool failed = false;
    std::optional<QString> value;

Q_SIGNALS:
    void finished();
};

std::optional<QString> SecretServiceKeychain::get(const QString &key) const
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(schema(), SECRET_SEARCH_LOAD_SECRETS, nullptr, &error, "service",
                                               service, "account", key.toUtf8().constData(), nullptr);
    const Found found = firstSecret(items, error);
    if (found.failed)
        throw KeychainError();
    return found.value;
}

SecretServiceKeychain::~SecretServiceKeychain()
{
    // At exit the event loop may never deliver their answers: their readers end now, as failed.
    for (SecretSearch *search : std::as_const(m_searches)) {
        if (search)
            search->abandon();
    }
}

QCoro::Task<std::optional<QString>> SecretServiceKeychain::read(QString key) const
{
    // Not freed later by the event loop: anything that flushes deferred deletions (a test's wait,
    // the panel's release) could then free it before the queued wake-up reached the reader,
    // which would wait for ever.
    const auto search = std::make_shared<SecretSearch>();
    m_searches.removeAll(nullptr);
    m_searches.append(search.get());
    secret_password_search(
        schema(), SECRET_SEARCH_LOAD_SECRETS, search->cancellable,
        [](GObject *, GAsyncResult *result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<SecretSearch>> held(
                static_cast<std::shared_ptr<SecretSearch> *>(data));
            SecretSearch &search = **held;
            GError *error = nullptr;
            GList *items = secret_password_search_finish(result, &error);
            const Found found = firstSecret(items, error);
            search.failed = found.failed;
            search.value = found.value;
            Q_EMIT search.finished();
        },
        new std::shared_ptr<SecretSearch>(search), "service", service, "account", key.toUtf8().constData(), nullptr);
    co_await qCoro(search.get(), &SecretSearch::finished);
    if (search->failed)
        throw KeychainError();
    co_return search->value;
}

bool SecretServiceKeychain::set(const QString &value, const QString &key)
{
    const QByteArray account = key.toUtf8();
    // The Secret Service replaces an item with the same attributes in one step, so the old
    // value stays until the new one is stored: deleting first would lose the sign-in whenever
    // the add failed.
    if (!store(value, account))
        return false;
    // An item another client stored under the same service and account, with attributes of
    // its own, is not replaced and might be the one found next time: only then the old items go.
    if (matchingItems(account) > 1) {
        clear(account);
        return store(value, account);
    }
    return true;
}

void SecretServiceKeychain::remove(const QString &key)
{
    clear(key.toUtf8());
}

#include "SecretServiceKeychain.moc"
