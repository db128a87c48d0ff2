import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

Rectangle {
    id: banner

    objectName: "errorBanner"
    implicitHeight: row.implicitHeight + 16
    radius: 6
    color: Qt.rgba(Panel.theme.orange.r, Panel.theme.orange.g, Panel.theme.orange.b, 0.12)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: Panel.errorBanner.text

    RowLayout {
        id: row
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 8
        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "exclamationmark.triangle.fill"
            tint: Panel.theme.orange
            size: Panel.theme.caption + 3
        }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            text: Panel.errorBanner.text
            textFormat: Text.PlainText
            color: Panel.theme.primary
            font.pixelSize: Panel.theme.caption
            wrapMode: Text.Wrap
        }
    }
}
