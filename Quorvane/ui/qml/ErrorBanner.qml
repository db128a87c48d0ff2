import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

Rectangle {
    objectName: "errorBanner"
    implicitHeight: row.implicitHeight + 16
    radius: 6
    color: Qt.rgba(panel.theme.orange.r, panel.theme.orange.g, panel.theme.orange.b, 0.12)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: panel.errorBanner.text

    RowLayout {
        id: row
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 8
        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "exclamationmark.triangle.fill"
            tint: panel.theme.orange
            size: panel.theme.caption + 3
        }
        Label {
            objectName: "errorText"
            Layout.fillWidth: true
            text: panel.errorBanner.text
            color: panel.theme.primary
            font.pixelSize: panel.theme.caption
            wrapMode: Text.Wrap
        }
    }
}
