import QtQuick

// The one main action of a section, filled with the accent colour.
PanelButton {
    highlighted: true
}
