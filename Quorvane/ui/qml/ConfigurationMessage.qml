import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

Item {
    objectName: "configurationMessage"
    implicitHeight: row.implicitHeight + 40

    RowLayout {
        id: row
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 6
        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "wrench.and.screwdriver"
            tint: panel.theme.secondary
            size: panel.theme.callout + 2
        }
        Label {
            Layout.fillWidth: true
            text: "App is missing its configuration. Please reinstall Quorvane."
            color: panel.theme.secondary
            font.pixelSize: panel.theme.callout
            wrapMode: Text.Wrap
        }
    }
}
