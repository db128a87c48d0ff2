#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Our own monochrome symbols (ui/icons/<name>.svg, compiled in as :/ui/icons/<name>.svg),
// rendered and tinted at run time, and the tray icon drawn from them.

// The named symbol, size x size logical pixels, every drawn pixel in `tint`. A null image
// for a name without a symbol.
[[nodiscard]] QImage symbolImage(const QString &name, int size, const QColor &tint, qreal devicePixelRatio = 1);

// WCAG's contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white).
[[nodiscard]] qreal contrastRatio(const QColor &one, const QColor &other);

// Square, because tray hosts draw square icons: from a count of 1 the symbol shrinks to the
// upper left and the count sits in bold digits on the lower-right corner, "99+" past 99; below 1
// it is the bare symbol. Hosts tell us nothing of the colour they paint the tray with, so the
// ink in `tint` sits on a halo of white or black, whichever stands further from the tint: it
// reads on light, dark and coloured trays alike. A null image for a name without a symbol.
[[nodiscard]] QImage trayImage(const QString &symbol, qint64 count, int size, const QColor &tint,
                               qreal devicePixelRatio = 1);
