import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Quorvane.Panel

// A bordered button with an optional symbol before its title. Enter and Space activate it.
Button {
    id: control

    property string symbol
    property string description
    property bool large: false
    // The theme's dimmed colour: the palette's disabled group does not reach the controls.
    readonly property color titleColour: !enabled ? Panel.theme.palette.disabledText
                                         : highlighted ? palette.highlightedText : palette.buttonText

    font.pixelSize: large ? Panel.theme.headline : Panel.theme.caption
    padding: large ? 9 : 4
    leftPadding: large ? 14 : 8
    rightPadding: large ? 14 : 8
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.description: description
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: RowLayout {
        spacing: 5
        Item { Layout.fillWidth: control.large }
        Symbol {
            visible: control.symbol !== ""
            name: control.symbol
            size: control.font.pixelSize + 2
            tint: control.titleColour
        }
        Label {
            objectName: "buttonTitle"
            visible: control.text !== ""
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.titleColour
        }
        Item { Layout.fillWidth: control.large }
    }
}
