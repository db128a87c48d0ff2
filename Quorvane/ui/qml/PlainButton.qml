import QtQuick
import Quorvane.Panel

// A button without chrome: its whole rectangle responds, and a tint shows hover and keyboard
// focus. The tooltip doubles as the accessible description.
ButtonBase {
    id: control

    background: Rectangle {
        radius: 4
        color: control.down || control.hovered ? Qt.rgba(Panel.theme.primary.r, Panel.theme.primary.g,
                                                         Panel.theme.primary.b, 0.07) : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: Panel.theme.palette.highlight
    }
}
