import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// The look of one grid cell: the provider's dot and name; a click opens its page.
PlainButton {
    id: button

    property string key
    property color dot
    property string page
    property string stateInWords

    objectName: "cell-" + key
    padding: 1
    Accessible.description: stateInWords
    onClicked: Panel.open(page)
    contentItem: RowLayout {
        spacing: 6
        Rectangle {
            objectName: "dot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: button.dot
        }
        Text {
            Layout.fillWidth: true
            text: button.text
            textFormat: Text.PlainText
            color: Panel.theme.primary
            font.pixelSize: Panel.theme.caption
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
