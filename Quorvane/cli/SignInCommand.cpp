#include "cli/SignInCommand.h"

#include "cli/Command.h"
#include "cli/TerminalText.h"
#include "platform/WebAuthSession.h"
#include "store/StatusStore.h"

#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <utility>
#include <unistd.h>

namespace {

const QString callbackScheme = QStringLiteral("quorvaneapp");

// A signal handler may do next to nothing, so it writes a byte into a pipe whose other end
// the event loop watches.
int interruptPipe[2] = {-1, -1};

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

// Runs `cancel` on the event loop when SIGINT or SIGTERM arrives while it exists.
class InterruptWatcher final
{
    Q_DISABLE_COPY_MOVE(InterruptWatcher)

public:
    explicit InterruptWatcher(std::function<void()> cancel)
    {
        if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [cancel = std::move(cancel)] {
            char byte = 0;
            while (::read(interruptPipe[0], &byte, 1) > 0) {
            }
            cancel();
        });
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }

    ~InterruptWatcher()
    {
        if (!m_notifier)
            return;
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
        m_notifier.reset();
        ::close(interruptPipe[0]);
        ::close(interruptPipe[1]);
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousInt = {};
    struct sigaction m_previousTerm = {};
};

// The desktop's sign-in, which also prints each address it opens: a user whose browser did not
// come up can paste it into one.
class PrintingWebAuthSession final : public WebAuthSession
{
public:
    explicit PrintingWebAuthSession(std::shared_ptr<WebAuthSession> session)
        : m_session(std::move(session))
    {}

    QCoro::Task<std::optional<QUrl>> start(QUrl request, QString callbackScheme) override
    {
        QTextStream(stdout) << "Opening in your browser: " << request.toString(QUrl::FullyEncoded) << Qt::endl;
        co_return co_await m_session->start(std::move(request), std::move(callbackScheme));
    }

    void cancelAll() override { m_session->cancelAll(); }

private:
    std::shared_ptr<WebAuthSession> m_session;
};

// The line may be the identity platform's or the service's text.
int failWith(const QString &line)
{
    QTextStream(stderr) << TerminalText::plain(line) << '\n';
    return 1;
}

QCoro::Task<int> signInSteps(StatusStore &store)
{
    // The start-up refresh of a stored sign-in ends first, so its outcome can't mix with ours.
    co_await store.startedUp();

    // The store refreshes only after a sign-in that worked; what fails after that is the
    // refresh's, and the sign-in stands.
    bool signedIn = false;
    QObject::connect(&store, &StatusStore::refreshed, &store, [&signedIn] { signedIn = true; });
    {
        const InterruptWatcher watcher([&] { store.cancelSignIn(); });
        co_await store.signIn();
    }

    if (!signedIn && store.error())
        co_return failWith(*store.error());
    if (!signedIn)
        co_return failWith(QStringLiteral("Sign-in was cancelled"));
    QTextStream(stdout) << "Signed in as " << TerminalText::plain(store.auth()->username().value_or(QString())) << '\n'
                        << Qt::flush;
    if (store.error())
        failWith(*store.error());
    co_return 0;
}

} // namespace

namespace SignInCommand {

bool isCallback(const QString &argument)
{
    return QUrl(argument).scheme().compare(callbackScheme, Qt::CaseInsensitive) == 0;
}

int signIn()
{
    Platform platform = Platform::desktop();
    platform.webAuth = std::make_shared<PrintingWebAuthSession>(platform.webAuth);
    StatusStore store(Configuration::read(*platform.bundle), platform);
    return Command::run(signInSteps(store));
}

int signOut()
{
    const Platform platform = Platform::desktop();
    StatusStore store(Configuration::read(*platform.bundle), platform);
    store.signOut();
    QTextStream(stdout) << "Signed out\n";
    return 0;
}

int handOver(const QString &address)
{
    if (!Platform::handOverCallback(QUrl(address)))
        return failWith(QStringLiteral("No sign-in is waiting for this answer."));
    return 0;
}

} // namespace SignInCommand
