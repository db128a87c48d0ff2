import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

RowLayout {
    id: row

    objectName: "noIncidents"
    spacing: 8

    Symbol {
        name: "checkmark.seal.fill"
        tint: Panel.theme.green
        size: Panel.theme.callout + 3
    }
    Text {
        Layout.fillWidth: true
        text: Panel.texts.noIncidents
        color: Panel.theme.secondary
        font.pixelSize: Panel.theme.callout
    }
}
