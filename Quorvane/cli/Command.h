#pragma once

#include <qcoro/qcorotask.h>

// What the terminal commands share.
namespace Command {

// Runs a command's steps on the application's event loop until they end, and returns the exit
// status they give.
int run(QCoro::Task<int> steps);

} // namespace Command
