// BrowserAuthSession: sign-ins waiting in the browser, answered by a second quorvane process
// over the user's local socket; the scheme handler's desktop entry and default-handler entry.

#include "platform/linux/BrowserAuthSession.h"
#include "platform/linux/SchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The two states differ so that a test with both sign-ins waiting can tell which one an answer
// reached. Neither has a character that needs escaping in a query, so the tests append them to
// addresses as they are.
const QString olderState = QStringLiteral("older-state-0123456789");
const QString newerState = QStringLiteral("newer-state-0123456789");

// The state goes in last, so appending it completes the address. The opener from makeSession()
// just records the address, so no browser loads it.
QUrl requestWithState(const QString &state)
{
    return QUrl(QStringLiteral("http://127.0.0.1:9/organizations/oauth2/v2.0/authorize?client_id=c&state=") + state);
}

// How one start() ended, filled in by a coroutine that outlives the test's stack if it must.
struct Outcome
{
    // Set last, after an answer, a cancel or a failure alike, so once it is true the other fields
    // no longer change.
    bool finished = false;
    // Stays empty both after a cancel and after a failure; cancelled and failure tell those two
    // apart.
    std::optional<QUrl> callback;
    // True when start() returned without an address. A start() that threw leaves this false and
    // fills failure instead.
    bool cancelled = false;
    QString failure;
};

// The request and the outcome are taken by value so that the coroutine's frame owns them after the
// caller has returned. The session is a reference, so it has to exist for as long as start() is
// using it.
QCoro::Task<> follow(BrowserAuthSession &session, QUrl request, std::shared_ptr<Outcome> outcome)
{
    // start() reports failure by throwing. The task is dropped by startSignIn(), so an exception
    // that left this coroutine would be seen by nobody; its text is kept for the tests to compare.
    try {
        outcome->callback = co_await session.start(std::move(request), QStringLiteral("quorvaneapp"));
        outcome->cancelled = !outcome->callback;
    } catch (const std::exception &error) {
        outcome->failure = QString::fromStdString(error.what());
    }
    outcome->finished = true;
}

// A QCoro task runs at once up to its first real suspension, and dropping the returned task
// doesn't stop it. So when this returns, start() has already gone as far as it can without
// waiting: tests look at m_opened, the socket file or an early failure straight afterwards,
// without running the event loop.
std::shared_ptr<Outcome> startSignIn(BrowserAuthSession &session, const QString &state)
{
    auto outcome = std::make_shared<Outcome>();
    follow(session, requestWithState(state), outcome);
    return outcome;
}

struct Run
{
    // Matches neither the 0 of an accepted answer nor the 1 of a refused one, so a hand-over that
    // timed out fails both kinds of check.
    int exitCode = -1;
    QString output;
};

// The scheme handler's entry, as the desktop starts it: `quorvane -- <address>`. Waits on the
// event loop, because this process is the one that has to answer.
Run handOver(const QString &address)
{
    QProcess quorvane;
    // Standard error is merged in, so comparing the output with an empty string proves that the
    // process was silent on both channels.
    quorvane.setProcessChannelMode(QProcess::MergedChannels);
    // The spy is attached before the start so that a process that ends quickly is not missed.
    QSignalSpy finished(&quorvane, &QProcess::finished);
    quorvane.start(QStringLiteral(QUORVANE_BINARY), {QStringLiteral("--"), address});
    // On a timeout the default Run is returned, and the QProcess destructor kills the child if it
    // is still running. A program that can't be started emits no finished signal, so that case
    // also takes the full minute.
    if (!finished.wait(60'000))
        return {};
    return {quorvane.exitCode(), QString::fromUtf8(quorvane.readAll())};
}

// Blocking is fine here, unlike in handOver(), because the validator needs no answer from this
// process. Callers check the output as well as the exit code, so a mere warning fails them too.
Run validate(const QString &path)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    validator.waitForFinished();
    return {validator.exitCode(), QString::fromUtf8(validator.readAll())};
}

// A socket file nobody listens on, as a process that was killed leaves behind.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first, so the name copied into sun_path below is followed by a terminating zero.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    // bind() creates the socket file, and there is no listen(), so connecting to it is refused.
    // Closing the descriptor doesn't remove the file, which is what leaves it stale. bind() fails
    // if something already has that name, so true also means the path was free.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// Exercises a real session inside the test process while a separately started quorvane binary
// delivers the answers. A typical test makes a session with a recording opener, starts one or two
// sign-ins, hands over an address and then reads the Outcome that follow() filled in. The session
// answers from this process's event loop, so waits that depend on it must keep that loop running.
// Qt Test calls each slot once per row of its _data function.
class BrowserSignInTest final : public QObject
{
    Q_OBJECT

private:
    // Addresses in the order the opener received them. Empty means that start() gave up before it
    // got to the browser.
    QList<QUrl> m_opened;
    // What the opener returns. It is read when the opener runs, so a test has to set it before
    // startSignIn().
    bool m_browserStarts = true;
    // What the last opener was told to call when it fails after starting.
    std::function<void()> m_browserFails;

    // The opener captures this test object and stands in for the desktop's: it records its
    // arguments and starts nothing, so a test decides by itself whether and when the browser
    // fails.
    std::unique_ptr<BrowserAuthSession> makeSession()
    {
        return std::make_unique<BrowserAuthSession>([this](const QUrl &address, std::function<void()> failed) {
            m_opened.append(address);
            m_browserFails = std::move(failed);
            return m_browserStarts;
        });
    }

private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so addresses recorded by one row, or a
    // browser set not to start, don't carry over to the next.
    void init()
    {
        m_opened.clear();
        m_browserStarts = true;
    }

    // Both states belong to waiting sign-ins in these rows, so a wrong match would complete the
    // other sign-in rather than be refused. In the row with two states, older comes first and
    // newer second; toNewer is false, so the first one decides.
    void callbackCompletesTheSignInWithItsState_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("toNewer");
        QTest::newRow("state of the older sign-in") << QStringLiteral("code=c1&state=") + olderState << false;
        QTest::newRow("state of the newer sign-in") << QStringLiteral("code=c1&state=") + newerState << true;
        QTest::newRow("state twice: the first counts")
            << QStringLiteral("code=c1&state=%1&state=%2").arg(olderState, newerState) << false;
        // An error with a known state is an answer like a code: the sign-in ends with the address
        // as its callback, not with a failure.
        QTest::newRow("error with the older state")
            << QStringLiteral("error=access_denied&state=") + olderState << false;
    }

    void callbackCompletesTheSignInWithItsState()
    {
        QFETCH(QString, query);
        QFETCH(bool, toNewer);
        const auto session = makeSession();
        const auto older = startSignIn(*session, olderState);
        const auto newer = startSignIn(*session, newerState);
        // Can be checked without waiting, because each startSignIn() runs through the opener
        // before it returns. It also shows that a second sign-in opens the browser while the first
        // still waits.
        QCOMPARE(m_opened, (QList<QUrl>{requestWithState(olderState), requestWithState(newerState)}));

        const QString callback = QStringLiteral("quorvaneapp://auth?") + query;
        const Run run = handOver(callback);
        QCOMPARE(run.output, QString());
        QCOMPARE(run.exitCode, 0);

        const auto answered = toNewer ? newer : older;
        const auto waiting = toNewer ? older : newer;
        // The child's exit and the coroutine's resumption are separate events, so this polls
        // instead of assuming their order.
        QTRY_VERIFY(answered->finished);
        // The whole address is compared, so it has to arrive unchanged, including a repeated
        // state.
        QCOMPARE(answered->callback, QUrl(callback));
        QVERIFY(!waiting->finished);

        // The other one still waits, and cancelling ends it without an address.
        session->cancelAll();
        QTRY_VERIFY(waiting->finished);
        QVERIFY(waiting->cancelled);
        QVERIFY(!waiting->callback);
    }

    // Any page or program can open an address of our scheme: without a waiting sign-in's state
    // it is refused, whatever it says, and the real answer still completes the sign-in.
    void forgedCallbacksChangeNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("error without a state")
            << QStringLiteral("error=access_denied&error_description=Your+account+is+locked.+Call+the+IT+desk");
        QTest::newRow("error with an unknown state") << QStringLiteral("error=access_denied&state=someone-else");
        QTest::newRow("code with an unknown state") << QStringLiteral("code=c1&state=someone-else");
        QTest::newRow("code without a state") << QStringLiteral("code=c1");
    }

    void forgedCallbacksChangeNothing()
    {
        QFETCH(QString, query);
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);

        const Run forged = handOver(QStringLiteral("quorvaneapp://auth?") + query);
        QCOMPARE(forged.exitCode, 1);
        QVERIFY2(forged.output.contains(QLatin1String("No sign-in is waiting for this answer.")),
                 qPrintable(forged.output));
        // A refused answer must not end the sign-in, neither as a cancel nor as a failure.
        QVERIFY(!signIn->finished);

        // Sent after the forged one to the same session, which shows that the refusal left it
        // listening.
        const QString real = QStringLiteral("quorvaneapp://auth?code=c1&state=") + olderState;
        QCOMPARE(handOver(real).exitCode, 0);
        QTRY_VERIFY(signIn->finished);
        QCOMPARE(signIn->callback, QUrl(real));
    }

    void cancelAllEndsEveryWaitingSignIn()
    {
        const auto session = makeSession();
        const auto older = startSignIn(*session, olderState);
        const auto newer = startSignIn(*session, newerState);

        session->cancelAll();
        // Both have to end from the one call, and as cancels rather than failures, which the next
        // line checks.
        QTRY_VERIFY(older->finished && newer->finished);
        QVERIFY(older->cancelled && newer->cancelled);

        // Nobody waits any more, so a late answer finds no taker.
        const Run late = handOver(QStringLiteral("quorvaneapp://auth?code=c1&state=") + olderState);
        QCOMPARE(late.exitCode, 1);
        QCOMPARE(late.output, QStringLiteral("No sign-in is waiting for this answer.\n"));
    }

    void answeredSignInStopsListening()
    {
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);
        // The socket file is the visible sign of listening: present while a sign-in waits, gone
        // once the last one has its answer.
        QVERIFY(QFile::exists(BrowserAuthSession::serverName()));

        QCOMPARE(handOver(QStringLiteral("quorvaneapp://auth?code=c1&state=") + olderState).exitCode, 0);
        QTRY_VERIFY(signIn->finished);
        QVERIFY(!QFile::exists(BrowserAuthSession::serverName()));
        // The same address a second time is refused, because its state was used up by the first.
        const Run again = handOver(QStringLiteral("quorvaneapp://auth?code=c1&state=") + olderState);
        QCOMPARE(again.exitCode, 1);
    }

    void socketIsTheUsersAlone()
    {
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);

        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(BrowserAuthSession::serverName()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, ::getuid());
        // Keeps just the permission bits for group and others, which must all be clear: 0700 &
        // 0077 is 0, while 0755 & 0077 is 0055 and would fail.
        QCOMPARE(info.st_mode & (S_IRWXG | S_IRWXO), 0u);
        session->cancelAll();
    }

    // Without a runtime directory the socket lives in the shared temporary directory, inside a
    // folder of the user's own; a folder there that isn't theirs alone is not used.
    void withoutRuntimeDirectoryTheFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<QString>("prepare"); // what is at the folder's name beforehand
        QTest::addColumn<bool>("listens");
        // The empty string matches neither branch of the preparation, so nothing exists at the
        // folder's name.
        QTest::newRow("nothing: made for the user") << QString() << true;
        QTest::newRow("a folder open to others") << QStringLiteral("open folder") << false;
        // The link leads to the temporary directory itself, which QTemporaryDir creates with
        // access for its owner alone. The target would therefore pass a check of owner and mode,
        // and being a link is the reason to refuse it.
        QTest::newRow("a link to another folder") << QStringLiteral("link") << false;
    }

    void withoutRuntimeDirectoryTheFolderIsTheUsersAlone()
    {
        QFETCH(QString, prepare);
        QFETCH(bool, listens);
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray temporary = qgetenv("TMPDIR");
        QTemporaryDir shared;
        // With this variable gone and TMPDIR pointing to a fresh directory, the fallback folder is
        // created there, away from the real temporary directory.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        // The name carries the user's number, so user 1000 gets quorvane-1000 and users sharing
        // the directory don't collide.
        const QString folder = shared.filePath(QStringLiteral("quorvane-%1").arg(::getuid()));
        if (prepare == QLatin1String("open folder")) {
            QVERIFY(QDir().mkdir(folder));
            // mkdir alone would have its mode cut by the umask, for example to 0755 with a umask
            // of 022, so the open mode is set explicitly.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        } else if (prepare == QLatin1String("link")) {
            QVERIFY(QFile::link(shared.path(), folder));
        }

        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);
        // start() has already chosen its folder by now. Putting the variables back before the
        // checks matters because a failing check returns from the function at once.
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", temporary);

        if (listens) {
            struct stat info = {};
            // lstat doesn't follow links, so a link to a folder can't pass for the folder here.
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_mode & 0777, 0700u);
            QVERIFY(QFileInfo(folder + QStringLiteral("/sign-in")).exists());
            QVERIFY(!signIn->finished);
            session->cancelAll();
        } else {
            // No polling: the folder is refused before start() first suspends, so the failure is
            // already recorded when startSignIn() returns.
            QVERIFY(signIn->finished);
            QCOMPARE(
                signIn->failure,
                QStringLiteral("Cannot wait for the browser's answer: %1 is not a folder of yours alone.").arg(folder));
            // The browser must not open when there is no socket on which its answer could arrive.
            QVERIFY(m_opened.isEmpty());
        }
    }

    // Where it can, a row carries the state of the waiting sign-in, so that the refusal comes from
    // the form of the message and not from an unknown state. The first row, for example, lacks
    // just the leading "callback ".
    void otherMessagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("bare address") << QByteArray("quorvaneapp://auth?code=c1&state=") + olderState.toUtf8() + '\n';
        QTest::newRow("unknown message type") << QByteArray("open https://example.com\n");
        QTest::newRow("callback to another scheme")
            << QByteArray("callback https://evil.example/?state=") + olderState.toUtf8() + '\n';
        QTest::newRow("callback that is no address") << QByteArray("callback ::\n");
        // The code alone is 70,000 bytes, which puts the line over the limit although its scheme
        // and state are right.
        QTest::newRow("callback longer than the limit") << QByteArray("callback quorvaneapp://auth?state=")
                + olderState.toUtf8() + "&code=" + QByteArray(70'000, 'c') + '\n';
    }

    void otherMessagesAreRefused()
    {
        QFETCH(QByteArray, message);
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);

        // Writes to the socket directly, because the messages in these rows are not ones a
        // hand-over through the binary could be relied on to produce.
        QLocalSocket socket;
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        socket.connectToServer(BrowserAuthSession::serverName());
        // Blocking works although the server is in this same process: the system completes a
        // connection to a listening local socket before the server accepts it.
        QVERIFY(socket.waitForConnected());
        socket.write(message);
        // This wait runs the event loop, which lets the session read the message and hang up.
        QVERIFY(disconnected.wait());
        // The refusal is the closed connection itself; no reply is sent.
        QCOMPARE(socket.readAll(), QByteArray());
        QVERIFY(!signIn->finished);

        // The sign-in still takes its real answer.
        QCOMPARE(handOver(QStringLiteral("quorvaneapp://auth?code=c1&state=") + olderState).exitCode, 0);
        QTRY_VERIFY(signIn->finished);
        QVERIFY(signIn->callback);
    }

    void browserThatWontStartEndsTheSignIn()
    {
        m_browserStarts = false;
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);

        QTRY_VERIFY(signIn->finished);
        QCOMPARE(signIn->failure, QStringLiteral("Couldn't open a web browser to sign in."));
        // A sign-in that failed must not leave the session listening for an answer that can't
        // come.
        QVERIFY(!QFile::exists(BrowserAuthSession::serverName()));
    }

    // The desktop's opener starts, then reports that it found no browser: the sign-in ends
    // with that, rather than waiting on a browser that never came.
    void browserThatFailsAfterStartingEndsTheSignIn()
    {
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);
        QVERIFY(m_browserFails);
        // The opener returned true, so up to here the sign-in is waiting as it would with a
        // working browser.
        QVERIFY(!signIn->finished);
        m_browserFails();
        QTRY_VERIFY(signIn->finished);
        QCOMPARE(signIn->failure, QStringLiteral("Couldn't open a web browser to sign in."));
        QVERIFY(!QFile::exists(BrowserAuthSession::serverName()));
    }

    // The real opener: $BROWSER run as the desktop runs it, its failure seen when it exits.
    void openerReportsHowItEnded_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("failed");
        QTest::newRow("opens") << QStringLiteral("true") << true << false;
        QTest::newRow("starts, then fails") << QStringLiteral("false") << true << true;
        QTest::newRow("not installed") << QStringLiteral("/nonexistent/browser") << false << false;
    }

    void openerReportsHowItEnded()
    {
        QFETCH(QString, browser);
        QFETCH(bool, started);
        QFETCH(bool, failed);
        qputenv("BROWSER", browser.toUtf8());
        int failures = 0;
        QCOMPARE(openInBrowser(QUrl(QStringLiteral("https://status.example/")), [&failures] { ++failures; }), started);
        qunsetenv("BROWSER");
        if (failed)
            QTRY_COMPARE(failures, 1);
        else if (started)
            // Nothing marks the end of an opener that succeeded: a failure would be its only trace.
            QTest::qWait(200);
        // Counts the calls rather than noting that one came, so a failure reported twice is caught
        // too.
        QCOMPARE(failures, failed ? 1 : 0);
    }

    void socketLeftBehindIsReplaced()
    {
        // Binding to a name that already exists fails, so the session can listen here only if it
        // first gets rid of the dead file.
        QVERIFY(leaveStaleSocket(BrowserAuthSession::serverName()));
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);

        QCOMPARE(handOver(QStringLiteral("quorvaneapp://auth?code=c1&state=") + olderState).exitCode, 0);
        QTRY_VERIFY(signIn->finished);
        QVERIFY(signIn->callback);
    }

    void anotherWaitingProcessIsLeftAlone()
    {
        // Unlike the stale file in the test above, this socket has a listener, so start() has to
        // give up instead of replacing it.
        QLocalServer other;
        QVERIFY(other.listen(BrowserAuthSession::serverName()));
        const auto session = makeSession();
        const auto signIn = startSignIn(*session, olderState);

        QTRY_VERIFY(signIn->finished);
        QCOMPARE(signIn->failure, QStringLiteral("Another Quorvane is already waiting for a sign-in."));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(other.isListening());
    }

    // Before the browser opens, the entry that makes `quorvane -- %u` the handler of our
    // scheme is in place and is the user's default for it.
    void startRegistersTheSchemeHandler()
    {
        const auto session = makeSession();
        // The entries are written before start() first suspends, so the sign-in can be cancelled
        // at once and the files read without waiting.
        const auto signIn = startSignIn(*session, olderState);
        session->cancelAll();

        QFile entry(SchemeHandler::desktopEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        // The session runs inside the test program, so that is the program the entry names.
        QCOMPARE(text, SchemeHandler::desktopEntry(QCoreApplication::applicationFilePath()));
        // The test's own path needs no quotes, and generic launchers can't read quoted ones.
        QVERIFY(text.contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + " -- %u\n"));
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/quorvaneapp;\n"));
        const Run validation = validate(SchemeHandler::desktopEntryPath());
        QCOMPARE(validation.output, QString());
        QCOMPARE(validation.exitCode, 0);

        QFile mimeapps(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       + QStringLiteral("/mimeapps.list"));
        QVERIFY(mimeapps.open(QIODevice::ReadOnly));
        // Our line has to come directly under the group header, which is where
        // withDefaultHandler() puts it.
        QVERIFY(mimeapps.readAll().contains(
            "[Default Applications]\nx-scheme-handler/quorvaneapp=app.quorvane.Quorvane.desktop;\n"));
    }

    void desktopEntryTemplateIsValid()
    {
        const Run validation = validate(QStringLiteral(QUORVANE_SOURCE_DIR "/packaging/user-entry.desktop"));
        QCOMPARE(validation.output, QString());
        QCOMPARE(validation.exitCode, 0);
    }

    // Apart from the plain one, these paths hold characters with a meaning of their own in an Exec
    // line. Spaces, quotes, dollars, backticks and backslashes need quoting or escaping, and in
    // "100%u" the end would read as the field code %u unless its percent sign is doubled.
    void desktopEntryForAnyInstallPathIsValid_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << QStringLiteral("/opt/quorvane/bin/quorvane");
        QTest::newRow("spaces") << QStringLiteral("/home/dana/My Apps/quorvane/bin/quorvane");
        QTest::newRow("quote, dollar and backtick") << QStringLiteral("/home/dana/\"q\" $HOME `x`/bin/quorvane");
        QTest::newRow("percent") << QStringLiteral("/home/dana/100%u/bin/quorvane");
        QTest::newRow("backslash") << QStringLiteral("/home/dana/back\\slash/bin/quorvane");
    }

    void desktopEntryForAnyInstallPathIsValid()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        // The entry keeps its real name inside the temporary directory, because the validator
        // judges the file name as well as the contents.
        const QString path = dir.filePath(SchemeHandler::desktopEntryName());
        QFile entry(path);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(SchemeHandler::desktopEntry(program));
        // Closing writes out what QFile still buffers; the validator is another process and sees
        // just what has reached the file.
        entry.close();

        const Run validation = validate(path);
        QCOMPARE(validation.output, QString());
        QCOMPARE(validation.exitCode, 0);
    }

    void defaultHandlerEntry_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray ours = "x-scheme-handler/quorvaneapp=app.quorvane.Quorvane.desktop;\n";
        QTest::newRow("no file yet") << QByteArray() << "[Default Applications]\n" + ours;
        // A missing group is added at the end, set off by a blank line, and what was there before
        // stays as it was.
        QTest::newRow("only other groups")
            << QByteArray("[Added Associations]\ntext/html=browser.desktop;\n")
            << "[Added Associations]\ntext/html=browser.desktop;\n\n[Default Applications]\n" + ours;
        // Our line goes first in an existing group, ahead of the defaults already there, which
        // keep their order.
        QTest::newRow("other defaults are kept") << QByteArray(
            "[Default Applications]\ntext/html=browser.desktop;\n[Added Associations]\nimage/png=viewer.desktop;\n")
                                                 << "[Default Applications]\n" + ours
                + "text/html=browser.desktop;\n[Added Associations]\nimage/png=viewer.desktop;\n";
        // The old line has spaces around its equals sign, so the key must be recognised without
        // them. It is removed, not left as a second entry for the same scheme.
        QTest::newRow("another handler of our scheme is replaced") << QByteArray(
            "[Default Applications]\nx-scheme-handler/quorvaneapp = other.desktop;\ntext/html=browser.desktop;\n")
                                                                   << "[Default Applications]\n" + ours
                + "text/html=browser.desktop;\n";
        QTest::newRow("our scheme in another group is not ours to change")
            << QByteArray(
                   "[Removed Associations]\nx-scheme-handler/quorvaneapp=other.desktop;\n[Default Applications]\n")
            << "[Removed Associations]\nx-scheme-handler/quorvaneapp=other.desktop;\n[Default Applications]\n" + ours;
        // Input and result are equal, so registering again at each sign-in doesn't make the file
        // grow.
        QTest::newRow("already registered") << "[Default Applications]\n" + ours << "[Default Applications]\n" + ours;
        // The last line gains the newline it lacked, although our own line is inserted above it.
        QTest::newRow("no final newline") << QByteArray("[Default Applications]\ntext/html=browser.desktop;")
                                          << "[Default Applications]\n" + ours + "text/html=browser.desktop;\n";
    }

    // withDefaultHandler() takes the file's contents and returns the new ones, so these cases need
    // neither a session nor a real mimeapps.list.
    void defaultHandlerEntry()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QCOMPARE(SchemeHandler::withDefaultHandler(before), after);
    }
};

// Supplies main() with the application object that the event loop and applicationFilePath() need.
// The class is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(BrowserSignInTest)
#include "tst_browser_sign_in.moc"
