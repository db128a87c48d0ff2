#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

// How long a test waits for a coroutine unless it says otherwise: a hang fails in seconds rather
// than at CTest's limit.
inline constexpr std::chrono::milliseconds awaitTimeout = std::chrono::seconds(5);

// Code built with AddressSanitizer runs several times slower, on a small CI machine more so:
// every limit stretches by this much there, so that only a hang reaches it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int awaitSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int awaitSlowdown = 4;
#else
inline constexpr int awaitSlowdown = 1;
#endif
#else
inline constexpr int awaitSlowdown = 1;
#endif

// Runs a coroutine to its end in a nested event loop and returns its result or rethrows its
// exception. QCoro::waitFor in qcoro 0.8 never returns when the coroutine throws, nor at all when
// it hangs. One still running after `timeout` ends the test process with a fatal error, which the
// test log names with the test function: left running, it would resume later, inside a test that
// has moved on, and write to this frame.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = awaitTimeout)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    const auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeout * awaitSlowdown);
        loop.exec();
    }
    if (!done)
        qFatal("await: the coroutine did not end within %lld ms",
               static_cast<long long>(timeout.count() * awaitSlowdown));
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
