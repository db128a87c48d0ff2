#pragma once

#include "platform/ColorScheme.h"

#include <QObject>
#include <QPalette>

// Keeps the application's palette in step with the desktop's light or dark preference, which Qt
// does not read here. The palette the desktop's theme gave at start stays while it agrees with
// the preference, or when there is none; otherwise a plain palette of the preferred kind takes
// its place. The panel and the tray icon already redraw on every palette change.
class ColorSchemePalette final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorSchemePalette)

public:
    explicit ColorSchemePalette(ColorScheme *scheme, QObject *parent = nullptr);

    // The palette to use under `preference` when the desktop's theme gives `desktop`.
    [[nodiscard]] static QPalette paletteFor(ColorScheme::Preference preference, const QPalette &desktop);
    // Whether a palette draws light text on a dark window.
    [[nodiscard]] static bool isDark(const QPalette &palette);

private:
    void apply();

    ColorScheme *m_scheme;
    QPalette m_desktop;
};
