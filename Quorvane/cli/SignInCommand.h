#pragma once

#include <QString>

// `quorvane sign-in`, `quorvane sign-out` and the scheme handler's entry. None of them ever
// prints a token, a code or a verifier.
namespace SignInCommand {

// Whether `argument` is an answer addressed to us (a quorvaneapp: address).
[[nodiscard]] bool isCallback(const QString &argument);

// Builds the store as the tray app does and signs in through the user's browser. Prints
// "Signed in as <user name>" and returns 0, or prints the failure's one line and returns 1.
// SIGINT or SIGTERM while the browser is open cancels the sign-in.
int signIn();
// Forgets the sign-in and prints "Signed out".
int signOut();
// Hands a callback address to the process waiting for it: 0 when it was taken, 1 when no
// sign-in is waiting.
int handOver(const QString &address);

} // namespace SignInCommand
