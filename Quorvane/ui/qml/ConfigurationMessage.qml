import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

Item {
    id: message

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
            tint: Panel.theme.secondary
            size: Panel.theme.callout + 2
        }
        Text {
            Layout.fillWidth: true
            // The store's line, which says what to do in this kind of install.
            text: Panel.errorBanner.text
            color: Panel.theme.secondary
            font.pixelSize: Panel.theme.callout
            wrapMode: Text.Wrap
        }
    }
}
