import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

Rectangle {
    objectName: "setupNudge"
    implicitHeight: row.implicitHeight + 16
    radius: 6
    color: Qt.rgba(panel.theme.blue.r, panel.theme.blue.g, panel.theme.blue.b, 0.1)

    RowLayout {
        id: row
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 8
        Symbol {
            name: "info.circle.fill"
            tint: panel.theme.blue
            size: panel.theme.caption + 3
        }
        Label {
            Layout.fillWidth: true
            Layout.rightMargin: 4
            text: "Finish setup to get alerts in Teams, Slack or email."
            color: panel.theme.primary
            font.pixelSize: panel.theme.caption
            wrapMode: Text.Wrap
        }
        PanelButton {
            objectName: "finishSetupButton"
            text: "Finish setup"
            description: "Opens the portal to set up alert channels"
            onClicked: panel.openPortal()
        }
    }
}
