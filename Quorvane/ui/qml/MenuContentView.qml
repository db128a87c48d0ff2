import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// The drop-down panel: header, the middle section (configuration message, sign-in or the
// signed-in content), the update bar while there is one, and the footer. Every text, colour
// and visibility comes from `panel`.
Rectangle {
    id: root

    objectName: "menuContentView"
    width: 400
    height: column.implicitHeight
    color: panel.theme.window
    palette.window: panel.theme.palette.window
    palette.windowText: panel.theme.palette.windowText
    palette.base: panel.theme.palette.base
    palette.alternateBase: panel.theme.palette.alternateBase
    palette.text: panel.theme.palette.text
    palette.button: panel.theme.palette.button
    palette.buttonText: panel.theme.palette.buttonText
    palette.light: panel.theme.palette.light
    palette.midlight: panel.theme.palette.midlight
    palette.mid: panel.theme.palette.mid
    palette.dark: panel.theme.palette.dark
    palette.shadow: panel.theme.palette.shadow
    palette.highlight: panel.theme.palette.highlight
    palette.highlightedText: panel.theme.palette.highlightedText
    palette.toolTipBase: panel.theme.palette.toolTipBase
    palette.toolTipText: panel.theme.palette.toolTipText
    palette.placeholderText: panel.theme.palette.placeholderText
    palette.disabled.buttonText: panel.theme.palette.disabledText
    palette.disabled.windowText: panel.theme.palette.disabledText
    palette.disabled.text: panel.theme.palette.disabledText
    Accessible.role: Accessible.Pane
    Accessible.name: "Quorvane"
    Accessible.description: panel.header.headline

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 0

        PanelHeader {
            Layout.fillWidth: true
            Layout.margins: 14
        }
        Divider {}
        Loader {
            objectName: "middle"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: panel.middle === "configuration" ? configurationMessage
                           : panel.middle === "signIn" ? signInPanel : signedInContent
        }
        Divider {}
        UpdateBar {
            Layout.fillWidth: true
            visible: panel.updateBar.shows
        }
        Divider {
            visible: panel.updateBar.shows
        }
        Footer {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
        }
    }

    Component {
        id: configurationMessage
        ConfigurationMessage {}
    }
    Component {
        id: signInPanel
        SignInPanel {}
    }
    Component {
        id: signedInContent
        SignedInContent {}
    }
}
