import QtQuick
import QtQuick.Controls.Fusion

// An indeterminate progress ring that fills its whole size: the style's own padding would
// leave a faint ring of a few pixels at the sizes the panel uses.
BusyIndicator {
    padding: 0
    running: visible
}
