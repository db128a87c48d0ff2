import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

RowLayout {
    objectName: "noIncidents"
    spacing: 8

    Symbol {
        name: "checkmark.seal.fill"
        tint: panel.theme.green
        size: panel.theme.callout + 3
    }
    Label {
        Layout.fillWidth: true
        text: "No open incidents"
        color: panel.theme.secondary
        font.pixelSize: panel.theme.callout
    }
}
