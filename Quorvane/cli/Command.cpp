#include "cli/Command.h"

#include <QCoreApplication>
#include <optional>
#include <utility>

namespace {

QCoro::Task<> finish(QCoro::Task<int> steps, std::optional<int> &status)
{
    status = co_await std::move(steps);
    QCoreApplication::exit(*status);
}

} // namespace

namespace Command {

int run(QCoro::Task<int> steps)
{
    std::optional<int> status;
    const QCoro::Task<> running = finish(std::move(steps), status);
    // Steps that never wait are done before the loop starts, and exit() outside it does nothing.
    return status ? *status : QCoreApplication::exec();
}

} // namespace Command
