import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// The severity of one open item in words, on a tint of its colour. Keeps its natural size.
Rectangle {
    id: pill

    property alias text: word.text
    property color colour

    objectName: "severityPill"
    implicitWidth: word.implicitWidth + 10
    implicitHeight: word.implicitHeight + 4
    Layout.minimumWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    radius: 4
    color: Qt.rgba(colour.r, colour.g, colour.b, 0.15)
    baselineOffset: word.y + word.baselineOffset

    Text {
        id: word
        x: 5
        y: 2
        font.pixelSize: Panel.theme.pill
        font.bold: true
        color: pill.colour
    }
}
