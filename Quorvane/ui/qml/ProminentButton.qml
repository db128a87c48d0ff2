import QtQuick

// The one main action of a section, filled with the accent colour.
PanelButton {
    id: control

    highlighted: true

    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 22
        radius: 5
        color: control.down ? Qt.darker(control.palette.highlight, 1.15) : control.palette.highlight
        opacity: control.enabled ? 1 : 0.5
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.lighter(control.palette.highlight, 1.6)
    }
}
