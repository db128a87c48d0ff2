/*
 * Carries what the panel shows from C++ to QML as plain values: two enums that pick a section or a
 * row, and gadgets that bundle texts, colours, sizes and flags. PanelModel holds one of each
 * gadget, with ControlColours nested in Theme, and exposes them as read-only properties. A gadget
 * has no signals, so QML learns of a new field value only through the model's signal for the whole
 * gadget. The defaulted equality operators let an old value be compared with a new one field by
 * field. PanelTexts has none, since its property is constant.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// The typed values the panel's QML reads: which section shows, and one small value per part of
// the panel, each published whole when any of its fields changes.

namespace PanelSection {
// Gives the namespace a meta-object, without which Q_ENUM_NS has nowhere to register the enums
// below.
Q_NAMESPACE

// The middle of the panel.
enum class Middle { Configuration, SignIn, Content };
Q_ENUM_NS(Middle)

// The row of the update bar.
enum class UpdateRow { Release, Progress, Failure };
// Must follow the enum in the same namespace; it makes the enumerators known to the meta-object
// system by name.
Q_ENUM_NS(UpdateRow)

} // namespace PanelSection

// The colours the controls draw with, under the names QML's palette uses.
struct ControlColours
{
    // The macro leaves the access at private, so the fields need the "public:" below. A new field
    // needs its own Q_PROPERTY line too: without one the code still compiles, but QML cannot read
    // it.
    Q_GADGET
    Q_PROPERTY(QColor window MEMBER window)
    Q_PROPERTY(QColor windowText MEMBER windowText)
    Q_PROPERTY(QColor base MEMBER base)
    Q_PROPERTY(QColor alternateBase MEMBER alternateBase)
    Q_PROPERTY(QColor text MEMBER text)
    Q_PROPERTY(QColor button MEMBER button)
    Q_PROPERTY(QColor buttonText MEMBER buttonText)
    Q_PROPERTY(QColor light MEMBER light)
    Q_PROPERTY(QColor midlight MEMBER midlight)
    Q_PROPERTY(QColor mid MEMBER mid)
    Q_PROPERTY(QColor dark MEMBER dark)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor highlight MEMBER highlight)
    Q_PROPERTY(QColor highlightedText MEMBER highlightedText)
    Q_PROPERTY(QColor toolTipBase MEMBER toolTipBase)
    Q_PROPERTY(QColor toolTipText MEMBER toolTipText)
    Q_PROPERTY(QColor placeholderText MEMBER placeholderText)
    Q_PROPERTY(QColor disabledText MEMBER disabledText)

public:
    QColor window, windowText, base, alternateBase, text, button, buttonText, light, midlight, mid, dark, shadow,
        highlight, highlightedText, toolTipBase, toolTipText, placeholderText, disabledText;

    // QColor equality includes the colour spec, so the same red given once as RGB and once as HSV
    // counts as a change.
    friend bool operator==(const ControlColours &, const ControlColours &) = default;
};

// The panel's semantic colours and text sizes for the current palette and font.
struct Theme
{
    Q_GADGET
    Q_PROPERTY(ControlColours palette MEMBER palette)
    Q_PROPERTY(QColor window MEMBER window)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor divider MEMBER divider)
    Q_PROPERTY(QColor green MEMBER green)
    Q_PROPERTY(QColor blue MEMBER blue)
    Q_PROPERTY(QColor orange MEMBER orange)
    Q_PROPERTY(QColor red MEMBER red)
    Q_PROPERTY(int headline MEMBER headline)
    Q_PROPERTY(int subheadline MEMBER subheadline)
    Q_PROPERTY(int callout MEMBER callout)
    Q_PROPERTY(int caption MEMBER caption)
    Q_PROPERTY(int caption2 MEMBER caption2)
    Q_PROPERTY(int pill MEMBER pill)

public:
    // Compared as part of the theme: if only the highlight differs, the whole Theme is unequal.
    ControlColours palette;
    QColor window, primary, secondary, divider, green, blue, orange, red;
    // Zero means not filled in yet; a default Theme also has invalid colours, so it is no usable
    // fallback.
    int headline = 0, subheadline = 0, callout = 0, caption = 0, caption2 = 0, pill = 0;

    friend bool operator==(const Theme &, const Theme &) = default;
};

// The panel's words that stay the same whatever it shows: titles, labels, the descriptions and
// names assistive tools read, tooltips.
struct PanelTexts
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString refreshing MEMBER refreshing)
    Q_PROPERTY(QString signInTitle MEMBER signInTitle)
    Q_PROPERTY(QString signInExplanation MEMBER signInExplanation)
    Q_PROPERTY(QString signIn MEMBER signIn)
    Q_PROPERTY(QString signInDescription MEMBER signInDescription)
    Q_PROPERTY(QString signInWaiting MEMBER signInWaiting)
    Q_PROPERTY(QString cancel MEMBER cancel)
    Q_PROPERTY(QString cancelDescription MEMBER cancelDescription)
    Q_PROPERTY(QString nudge MEMBER nudge)
    Q_PROPERTY(QString finishSetup MEMBER finishSetup)
    Q_PROPERTY(QString finishSetupDescription MEMBER finishSetupDescription)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString noIncidents MEMBER noIncidents)
    Q_PROPERTY(QString moreToolTip MEMBER moreToolTip)
    Q_PROPERTY(QString allProviders MEMBER allProviders)
    Q_PROPERTY(QString refresh MEMBER refresh)
    Q_PROPERTY(QString refreshDescription MEMBER refreshDescription)
    Q_PROPERTY(QString portal MEMBER portal)
    Q_PROPERTY(QString portalDescription MEMBER portalDescription)
    Q_PROPERTY(QString settings MEMBER settings)
    Q_PROPERTY(QString settingsDescription MEMBER settingsDescription)

public:
    QString name, refreshing;
    QString signInTitle, signInExplanation, signIn, signInDescription, signInWaiting, cancel, cancelDescription;
    QString nudge, finishSetup, finishSetupDescription;
    QString content, noIncidents, moreToolTip, allProviders;
    QString refresh, refreshDescription, portal, portalDescription, settings, settingsDescription;
};

// The symbol travels as a name with its colour beside it, not as a drawn image, which keeps the
// comparison cheap and leaves size and pixel ratio to whoever draws it.
struct PanelHeader
{
    Q_GADGET
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QColor colour MEMBER colour)
    Q_PROPERTY(QString headline MEMBER headline)
    Q_PROPERTY(QString subline MEMBER subline)
    Q_PROPERTY(bool busy MEMBER busy)

public:
    QString symbol;
    QColor colour;
    QString headline;
    QString subline;
    bool busy = false;

    friend bool operator==(const PanelHeader &, const PanelHeader &) = default;
};

// The flag and the text are compared independently: with showsError false on both sides, a change
// of error from "a" to "b" still makes the values unequal.
struct SignInState
{
    Q_GADGET
    // A sign-in started here waits for the browser.
    Q_PROPERTY(bool waiting MEMBER waiting)
    Q_PROPERTY(bool showsError MEMBER showsError)
    Q_PROPERTY(QString error MEMBER error)

public:
    bool waiting = false;
    bool showsError = false;
    QString error;

    friend bool operator==(const SignInState &, const SignInState &) = default;
};

struct ErrorBannerState
{
    Q_GADGET
    Q_PROPERTY(bool shows MEMBER shows)
    Q_PROPERTY(QString text MEMBER text)

public:
    bool shows = false;
    // A null and an empty QString compare equal, so going from one to the other is no change.
    QString text;

    friend bool operator==(const ErrorBannerState &, const ErrorBannerState &) = default;
};

// Holds the texts for the release, progress and failure rows side by side; which row applies is
// not stored here but in PanelSection::UpdateRow, a separate property with its own signal. Code
// that moves the bar to another row therefore has to keep both in step.
struct UpdateBarState
{
    Q_GADGET
    Q_PROPERTY(bool shows MEMBER shows)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool showsNotes MEMBER showsNotes)
    Q_PROPERTY(QString notes MEMBER notes)
    Q_PROPERTY(QString installTitle MEMBER installTitle)
    Q_PROPERTY(QString progress MEMBER progress)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(QString failureButton MEMBER failureButton)

public:
    bool shows = false;
    QString title;
    bool showsNotes = false;
    QString notes;
    QString installTitle;
    QString progress;
    QString failure;
    QString failureButton;

    friend bool operator==(const UpdateBarState &, const UpdateBarState &) = default;
};

struct FooterState
{
    Q_GADGET
    Q_PROPERTY(bool refreshEnabled MEMBER refreshEnabled)
    Q_PROPERTY(bool portalEnabled MEMBER portalEnabled)

public:
    // Both flags start false, so a footer not yet filled in reads as disabled.
    bool refreshEnabled = false;
    bool portalEnabled = false;

    friend bool operator==(const FooterState &, const FooterState &) = default;
};
