import QtQuick
import QtQuick.Controls.Fusion
import Quorvane.Panel

// A button without chrome: its whole rectangle responds, and a tint shows hover and keyboard
// focus. The tooltip doubles as the accessible description.
AbstractButton {
    id: control

    property string toolTip

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: toolTip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    PlainToolTip {
        objectName: "toolTip"
        visible: control.toolTip !== "" && control.hovered
        text: control.toolTip
    }

    background: Rectangle {
        radius: 4
        color: control.down || control.hovered ? Qt.rgba(Panel.theme.primary.r, Panel.theme.primary.g,
                                                         Panel.theme.primary.b, 0.07) : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: control.palette.highlight
    }
}
