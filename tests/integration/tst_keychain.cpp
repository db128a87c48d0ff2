// Keychain against the gnome-keyring daemon of the private session, with secret-tool as a
// second Secret Service client that sees the same items.

#include "Await.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SecretServiceWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace QTest {
// Qt Test prints both sides of a failed QCOMPARE through toString, and this overload keeps "no
// value" apart from an empty string in that output. The caller frees the result with delete[], so
// the literal has to go through qstrdup.
template <>
char *toString(const std::optional<QString> &value)
{
    return value ? toString(*value) : qstrdup("(no text)");
}
} // namespace QTest

namespace {

// Runs secret-tool to its end and returns what it printed. The exit code and the error stream are
// dropped, so a run that failed looks like one that found nothing.
QByteArray secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    // "store" reads the secret from standard input until it ends; without the close it would go on
    // waiting for more.
    tool.closeWriteChannel();
    tool.waitForFinished();
    return tool.readAllStandardOutput();
}

// The secret of every item another client finds under `key`, one entry per item.
QStringList secretsFoundElsewhere(const QString &key)
{
    // With --all the search prints every match and not just one, which is what lets the callers
    // notice duplicates.
    const QByteArray found = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                         QStringLiteral("QuorvaneCloud"), QStringLiteral("account"), key});
    QStringList secrets;
    // Each item starts with a line in square brackets, and its secret follows on a line of its
    // own. "[/1]", "label = x", "secret = ours" gives {"ours"}: "secret = " is 9 characters, so
    // mid(9) keeps the rest. Only the first line of a secret with line breaks is kept.
    for (const QString &line : QString::fromUtf8(found).split(QLatin1Char('\n'))) {
        // The bracket line adds the entry, so an item whose secret is empty still counts as one.
        // It also means last() is never called on an empty list.
        if (line.startsWith(QLatin1Char('[')))
            secrets.append(QString());
        else if (line.startsWith(QLatin1String("secret = ")) && !secrets.isEmpty())
            secrets.last() = line.mid(9);
    }
    return secrets;
}

// Uses the same service and account attributes that secretsFoundElsewhere searches for. The label
// is a bare "x", so the keychain has to find the item by its attributes.
void storeElsewhere(const QString &key, const QByteArray &secret)
{
    secretTool({QStringLiteral("store"), QStringLiteral("--label"), QStringLiteral("x"), QStringLiteral("service"),
                QStringLiteral("QuorvaneCloud"), QStringLiteral("account"), key},
               secret);
}

} // namespace

// The one keychain object serves all the test functions, which Qt Test runs in the order they are
// declared. What one test could leave for the next is in the daemon.
class KeychainTest final : public QObject
{
    Q_OBJECT

    SecretServiceKeychain keychain;

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. No account is given, so
    // the items of all keys under this service go.
    void init() { secretTool({QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("QuorvaneCloud")}); }

    void getOfNeverWrittenKeyGivesNoText() { QCOMPARE(keychain.get(QStringLiteral("refresh_token")), std::nullopt); }

    void valueRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("token") << QStringLiteral("0.AXkA-refresh.token_value");
        QTest::newRow("non-ASCII") << QStringLiteral("Zoë 東京 🚀");
        // An empty value is still a stored item: get() must return an empty text, not
        // std::nullopt, and the other client must find one item.
        QTest::newRow("empty") << QString();
        QTest::newRow("long token") << QString(4096, QLatin1Char('r'));
    }

    // Reading back through the same class would not show a private format or missing attributes,
    // so the other client has to find the same text too.
    void valueRoundTrips()
    {
        QFETCH(QString, value);
        keychain.set(value, QStringLiteral("username"));
        QCOMPARE(keychain.get(QStringLiteral("username")), value);
        QCOMPARE(secretsFoundElsewhere(QStringLiteral("username")), QStringList{value});
    }

    // The answer comes while something flushes deferred deletions between turns of the event
    // loop, as a test's wait does and the panel's release: every read still ends, with its value.
    void readsEndThoughDeferredDeletionsAreFlushed()
    {
        QVERIFY(keychain.set(QStringLiteral("kept"), QStringLiteral("refresh_token")));
        // Whether the reply or the flush comes first can differ from one pass to the next, so a
        // single pass would prove little.
        for (int attempt = 0; attempt < 20; ++attempt) {
            QCoro::Task<std::optional<QString>> reading = keychain.read(QStringLiteral("refresh_token"));
            QElapsedTimer clock;
            clock.start();
            // The time limit turns a read that never ends into a failure at the check below
            // instead of a hang.
            while (!reading.isReady() && clock.elapsed() < 5000) {
                QCoreApplication::processEvents();
                // processEvents() alone can leave deleteLater() requests pending; asking for this
                // event type, with a null receiver, carries them out for all objects.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            QVERIFY(reading.isReady());
            QCOMPARE(await(std::move(reading)), std::optional(QStringLiteral("kept")));
        }
    }

    void secondSetLeavesOneItemWithTheSecondValue()
    {
        keychain.set(QStringLiteral("first"), QStringLiteral("refresh_token"));
        keychain.set(QStringLiteral("second"), QStringLiteral("refresh_token"));
        // The list has one entry per item, so a second item beside the first would show here;
        // get() alone could not tell.
        QCOMPARE(secretsFoundElsewhere(QStringLiteral("refresh_token")), QStringList{QStringLiteral("second")});
        QCOMPARE(keychain.get(QStringLiteral("refresh_token")), QStringLiteral("second"));
    }

    void keysAreSeparate()
    {
        keychain.set(QStringLiteral("token"), QStringLiteral("refresh_token"));
        keychain.set(QStringLiteral("zoe@example.com"), QStringLiteral("username"));
        keychain.remove(QStringLiteral("username"));
        QCOMPARE(keychain.get(QStringLiteral("refresh_token")), QStringLiteral("token"));
        QCOMPARE(keychain.get(QStringLiteral("username")), std::nullopt);
    }

    void removeDeletesTheItemAndAMissingOneIsFine()
    {
        keychain.set(QStringLiteral("token"), QStringLiteral("refresh_token"));
        keychain.remove(QStringLiteral("refresh_token"));
        QCOMPARE(secretsFoundElsewhere(QStringLiteral("refresh_token")), QStringList());
        QCOMPARE(keychain.get(QStringLiteral("refresh_token")), std::nullopt);
        // The item is already gone, so this call passes as long as it does not throw.
        keychain.remove(QStringLiteral("refresh_token"));
        QCOMPARE(keychain.get(QStringLiteral("refresh_token")), std::nullopt);
    }

    void itemOfAnotherClientIsRead_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("text") << QByteArray("from elsewhere") << std::optional(QStringLiteral("from elsewhere"));
        QTest::newRow("UTF-8") << QStringLiteral("Zoë 東京").toUtf8() << std::optional(QStringLiteral("Zoë 東京"));
        // The byte 0xff cannot occur in UTF-8. Such an item gives no text rather than one with
        // replacement characters.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe token") << std::optional<QString>();
    }

    void itemOfAnotherClientIsRead()
    {
        QFETCH(QByteArray, stored);
        QFETCH(std::optional<QString>, expected);
        storeElsewhere(QStringLiteral("k"), stored);
        QCOMPARE(keychain.get(QStringLiteral("k")), expected);
    }

    void removalsElsewhereAreReported()
    {
        keychain.set(QStringLiteral("token"), QStringLiteral("refresh_token"));
        SecretServiceWatch watch(QDBusConnection::sessionBus());
        QSignalSpy removed(&watch, &KeychainWatch::itemsRemoved);
        secretTool({QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("QuorvaneCloud"),
                    QStringLiteral("account"), QStringLiteral("refresh_token")});
        // secretTool() blocks without turning this thread's event loop, so the signal is still to
        // be delivered when wait() starts. Turning the loop in between could use it up, and wait()
        // would then look for another.
        QVERIFY(removed.wait());
    }

    // Deletions in another collection are another program's business: only the second removal
    // here, in the collection that holds ours, is reported.
    void removalsInOtherCollectionsAreIgnored()
    {
        // The item goes into the session collection under a service that init() does not clear, so
        // this test removes it itself.
        secretTool({QStringLiteral("store"), QStringLiteral("--collection=/org/freedesktop/secrets/aliases/session"),
                    QStringLiteral("--label"), QStringLiteral("x"), QStringLiteral("service"), QStringLiteral("Other"),
                    QStringLiteral("account"), QStringLiteral("a")},
                   "other");
        keychain.set(QStringLiteral("token"), QStringLiteral("refresh_token"));
        SecretServiceWatch watch(QDBusConnection::sessionBus());
        QSignalSpy removed(&watch, &KeychainWatch::itemsRemoved);
        // The watch asks the service which collection is the default one; the service answers one
        // connection's calls in turn, so once it has answered ours, sent later, it has answered that.
        QDBusMessage readAlias = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        readAlias << QStringLiteral("default");
        QCOMPARE(QDBusConnection::sessionBus().call(readAlias).type(), QDBusMessage::ReplyMessage);
        // Hands the watch the reply that has arrived by now, so that it knows the default
        // collection before the first removal.
        QCoreApplication::processEvents();
        secretTool({QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("Other"),
                    QStringLiteral("account"), QStringLiteral("a")});
        keychain.remove(QStringLiteral("refresh_token"));
        QTRY_COMPARE(removed.count(), 1);
        // Both deletions were announced in order: had the first counted, the count would be 2 by now.
        QCOMPARE(removed.count(), 1);
    }

    void setReplacesTheItemOfAnotherClient()
    {
        storeElsewhere(QStringLiteral("k"), "from elsewhere");
        keychain.set(QStringLiteral("ours"), QStringLiteral("k"));
        // A single entry shows that set() took over the other client's item instead of adding a
        // second one with the same attributes.
        QCOMPARE(secretsFoundElsewhere(QStringLiteral("k")), QStringList{QStringLiteral("ours")});
    }

    // Last: the keyring stays locked. A locked item is a store that can't answer, not a missing
    // item, for the blocking read and the asynchronous one alike.
    void lockedKeyringIsAFailureNotAMissingItem()
    {
        // The item has to exist before the lock, or "no such item" would be a true answer.
        keychain.set(QStringLiteral("token"), QStringLiteral("refresh_token"));
        QDBusMessage lock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        // Lock takes one argument, an array of object paths. The alias stands for the default
        // collection, where the keychain's items are.
        lock.setArguments({QVariant::fromValue(
            QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))})});
        QCOMPARE(QDBusConnection::sessionBus().call(lock).type(), QDBusMessage::ReplyMessage);

        // Returning std::nullopt would fail here: a caller could take it for being signed out. The
        // cast discards the result on purpose.
        QVERIFY_THROWS_EXCEPTION(KeychainError, static_cast<void>(keychain.get(QStringLiteral("refresh_token"))));
        // In the asynchronous read the exception has to pass through the task and come out of
        // await().
        QVERIFY_THROWS_EXCEPTION(KeychainError, await(keychain.read(QStringLiteral("refresh_token"))));
    }
};

// D-Bus and QProcess need an application object, but not a display.
QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
