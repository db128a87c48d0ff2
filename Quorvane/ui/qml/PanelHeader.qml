import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

RowLayout {
    id: header

    objectName: "header"
    spacing: 10

    Item {
        implicitWidth: 34
        implicitHeight: 30
        Symbol {
            objectName: "headerSymbol"
            anchors.centerIn: parent
            name: Panel.header.symbol
            tint: Panel.header.colour
            size: 26
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "headline"
            Layout.fillWidth: true
            text: Panel.header.headline
            textFormat: Text.PlainText
            color: Panel.theme.primary
            font.pixelSize: Panel.theme.headline
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "subline"
            Layout.fillWidth: true
            text: Panel.header.subline
            textFormat: Text.PlainText
            color: Panel.theme.secondary
            font.pixelSize: Panel.theme.caption
            wrapMode: Text.Wrap
        }
    }
    Spinner {
        objectName: "busyIndicator"
        visible: Panel.header.busy
        implicitWidth: 20
        implicitHeight: 20
        Accessible.name: Panel.texts.refreshing
    }
}
