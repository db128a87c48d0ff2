#pragma once

#include "cli/StatusBar.h"

#include <QJsonObject>
#include <QString>

class QTimer;
class StatusStore;

// `quorvane status`: the panel in a terminal.
namespace StatusCommand {

// What the panel shows, as one JSON object: for scripts and status bars, and the state the tray
// app shares with the user's other processes. The other faces are made from it.
[[nodiscard]] QJsonObject json(const StatusStore &store);
// The same for people.
[[nodiscard]] QString text(const QJsonObject &state);
// What a status bar shows of it.
[[nodiscard]] StatusBar::State barState(const QJsonObject &state);
// Starts `burst`, a single-shot timer, on each change of the store or its updater that can
// change json(), so that its timeout comes once per burst of changes.
void startOnChanges(const StatusStore &store, QTimer &burst);

// How the panel is printed: for people, as JSON, for waybar, or as one plain line.
enum class Format { text, json, waybar, line };

// Prints the panel and exits: 0 when the panel shows no error, 1 otherwise. The panel is the
// running tray app's, which polls first where its data is over two minutes old; without a tray
// app the command builds the store as the tray app does and waits for its start-up refresh.
// With `watch` it prints the panel again after every change: it follows the tray app's
// announcements while one runs, and polls on its own while none does.
int run(Format format, bool watch);

} // namespace StatusCommand
