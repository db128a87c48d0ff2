/*
 * Picks the palette for the current light or dark preference and sets it on the application, once
 * at construction and again on each preference change. The choice is made by a static function of
 * the preference and the desktop's palette, so it doesn't depend on what was set before.
 */
#include "ui/ColorSchemePalette.h"

#include <QGuiApplication>

namespace {

// A plain palette on `window` with `text` for every text role, in every colour group.
QPalette plainPalette(const QColor &window, const QColor &base, const QColor &text, const QColor &placeholder,
                      const QColor &highlight, const QColor &link)
{
    // This constructor works out the remaining roles, such as the shades of frames, from the two
    // colours; the calls below then replace the ones that matter.
    QPalette palette(window, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ToolTipBase, base);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText, QPalette::BrightText})
        palette.setColor(role, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, link);
    // setColor without a group writes all the groups, so these three must follow the loop or it
    // would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, placeholder);
    palette.setColor(QPalette::Disabled, QPalette::Text, placeholder);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, placeholder);
    return palette;
}

} // namespace

// The desktop's palette is kept before the first apply, after which the application's own may be
// one built here.
ColorSchemePalette::ColorSchemePalette(ColorScheme *scheme, QObject *parent)
    : QObject(parent)
    , m_scheme(scheme)
    , m_desktop(QGuiApplication::palette())
{
    connect(m_scheme, &ColorScheme::preferenceChanged, this, &ColorSchemePalette::apply);
    apply();
}

bool ColorSchemePalette::isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255. The dark palette below has window 43 and text 238, so it
    // counts as dark; equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QPalette ColorSchemePalette::paletteFor(ColorScheme::Preference preference, const QPalette &desktop)
{
    switch (preference) {
    case ColorScheme::Preference::Dark:
        if (isDark(desktop))
            return desktop;
        return plainPalette(QColor(0x2b, 0x2b, 0x2b), QColor(0x1e, 0x1e, 0x1e), QColor(0xee, 0xee, 0xee),
                            QColor(0x8c, 0x8c, 0x8c), QColor(0x30, 0x6c, 0xc4), QColor(0x6c, 0xa8, 0xf0));
    case ColorScheme::Preference::Light:
        if (!isDark(desktop))
            return desktop;
        return plainPalette(QColor(0xef, 0xef, 0xef), Qt::white, QColor(0x1a, 0x1a, 0x1a), QColor(0x80, 0x80, 0x80),
                            QColor(0x30, 0x8c, 0xc6), QColor(0x1a, 0x5f, 0xb4));
    case ColorScheme::Preference::None:
        break;
    }
    return desktop;
}

void ColorSchemePalette::apply()
{
    const QPalette palette = paletteFor(m_scheme->preference(), m_desktop);
    // Skipping an equal palette spares the widgets a palette change that alters nothing.
    if (palette != QGuiApplication::palette())
        QGuiApplication::setPalette(palette);
}
