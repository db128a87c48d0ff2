import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

Rectangle {
    id: nudge

    objectName: "setupNudge"
    implicitHeight: row.implicitHeight + 16
    radius: 6
    color: Qt.rgba(Panel.theme.blue.r, Panel.theme.blue.g, Panel.theme.blue.b, 0.1)

    RowLayout {
        id: row
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 8
        Symbol {
            name: "info.circle.fill"
            tint: Panel.theme.blue
            size: Panel.theme.caption + 3
        }
        Text {
            Layout.fillWidth: true
            Layout.rightMargin: 4
            text: Panel.texts.nudge
            color: Panel.theme.primary
            font.pixelSize: Panel.theme.caption
            wrapMode: Text.Wrap
        }
        PanelButton {
            objectName: "finishSetupButton"
            text: Panel.texts.finishSetup
            description: Panel.texts.finishSetupDescription
            onClicked: Panel.openPortal()
        }
    }
}
