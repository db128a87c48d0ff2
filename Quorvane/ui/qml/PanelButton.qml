import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// A bordered button with an optional symbol before its title.
ButtonBase {
    id: control

    property string symbol
    property string description
    property bool large: false
    property bool flat: false
    property bool highlighted: false
    // The theme's dimmed colour stands for a disabled button.
    readonly property color titleColour: !enabled ? Panel.theme.palette.disabledText
                                         : highlighted ? Panel.theme.palette.highlightedText
                                                       : Panel.theme.palette.buttonText

    padding: large ? 9 : 4
    leftPadding: large ? 14 : 8
    rightPadding: large ? 14 : 8
    Accessible.description: description

    background: ButtonFace {
        control: control
        flat: control.flat
        highlighted: control.highlighted
    }

    contentItem: RowLayout {
        spacing: 5
        Item { Layout.fillWidth: control.large }
        Symbol {
            visible: control.symbol !== ""
            name: control.symbol
            size: title.font.pixelSize + 2
            tint: control.titleColour
        }
        Text {
            id: title

            objectName: "buttonTitle"
            visible: control.text !== ""
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: control.large ? Panel.theme.headline : Panel.theme.caption
            color: control.titleColour
        }
        Item { Layout.fillWidth: control.large }
    }
}
