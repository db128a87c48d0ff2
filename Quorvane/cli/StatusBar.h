#pragma once

#include "model/Severity.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The face Quorvane shows in a status bar (waybar, i3blocks, polybar, tmux) through
// `quorvane status --watch --format waybar|line`. No text from outside may become one of the
// bar's own tags: a polybar action tag runs a command on a click.
namespace StatusBar {

// What a status bar needs of the store.
struct State
{
    bool configured = false;
    bool signedIn = false;
    std::optional<QString> error;
    QString headline;
    QString subline;
    qint64 openCount = 0;
    std::optional<Severity> worst;
    struct Affected
    {
        QString name;
        qint64 openCount = 0;
    };
    QList<Affected> affected; // providers with open incidents, in panel order
};

struct Face
{
    QString text; // short, for the bar itself
    QString tooltip; // several lines
    QString alt; // one word a bar maps to an icon: ok, incidents, error, signed-out, not-configured
    QStringList classes; // alt, and the worst severity while incidents are open
    QString line; // one line, inert as text in i3blocks (with or without pango markup), polybar and tmux
};

[[nodiscard]] Face face(const State &state);
// waybar's custom module: one JSON object, its texts escaped for the markup waybar renders.
[[nodiscard]] QJsonObject waybar(const Face &face);
// A text from outside on one line: control, format and separator characters (line breaks, tabs,
// escape sequences, direction overrides) become spaces or go, and runs of space become one.
[[nodiscard]] QString sanitised(const QString &text);
// The line with every character a bar reads as the start of a tag (polybar's %, tmux's #, pango's
// < > &) swapped for its full-width twin, which reads the same and that no bar acts on.
[[nodiscard]] QString inert(const QString &line);

} // namespace StatusBar
