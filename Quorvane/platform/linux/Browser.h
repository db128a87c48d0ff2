#pragma once

#include <QUrl>
#include <functional>

// Shows an address in the user's default browser through the desktop's opener: $BROWSER, else
// xdg-open, which hands it to the desktop's own. False when the opener could not be started.
// An opener that starts but then fails (no browser configured, none installed) exits with an
// error some time later: `failed`, when given, is called then.
bool openInBrowser(const QUrl &address, std::function<void()> failed = {});
