import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

RowLayout {
    objectName: "header"
    spacing: 10

    Item {
        implicitWidth: 34
        implicitHeight: 30
        Symbol {
            objectName: "headerSymbol"
            anchors.centerIn: parent
            name: panel.header.symbol
            tint: panel.header.colour
            size: 26
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            objectName: "headline"
            Layout.fillWidth: true
            text: panel.header.headline
            color: panel.theme.primary
            font.pixelSize: panel.theme.headline
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Label {
            objectName: "subline"
            Layout.fillWidth: true
            text: panel.header.subline
            color: panel.theme.secondary
            font.pixelSize: panel.theme.caption
            wrapMode: Text.Wrap
        }
    }
    BusyIndicator {
        objectName: "busyIndicator"
        visible: panel.header.busy
        running: visible
        implicitWidth: 20
        implicitHeight: 20
        Accessible.name: "Refreshing"
    }
}
