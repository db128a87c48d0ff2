#pragma once

#include "ui/StatusBar.h"

#include <QJsonObject>
#include <QString>

class StatusStore;

// `quorvane status`: the panel in a terminal.
namespace StatusCommand {

// What the panel would show, for people.
[[nodiscard]] QString text(const StatusStore &store);
// The same as one JSON object, for scripts and status bars.
[[nodiscard]] QJsonObject json(const StatusStore &store);

// What a status bar shows of the store.
[[nodiscard]] StatusBar::State barState(const StatusStore &store);

// How the panel is printed: for people, as JSON, for waybar, or as one plain line.
enum class Format { text, json, waybar, line };

// Builds the store as the tray app does, waits for its start-up refresh, prints the panel and
// exits: 0 when the panel shows no error, 1 otherwise. With `watch` it keeps polling and prints
// the panel again after every change.
int run(Format format, bool watch);

} // namespace StatusCommand
