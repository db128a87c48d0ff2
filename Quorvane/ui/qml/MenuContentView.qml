import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// The drop-down panel: header, the middle section (configuration message, sign-in or the
// signed-in content), the update bar while there is one, and the footer. Every text, colour
// and visibility comes from `Panel`.
Rectangle {
    id: root

    required property GearMenu gearMenu

    objectName: "menuContentView"
    width: 400
    height: column.implicitHeight
    color: Panel.theme.window
    palette.window: Panel.theme.palette.window
    palette.windowText: Panel.theme.palette.windowText
    palette.base: Panel.theme.palette.base
    palette.alternateBase: Panel.theme.palette.alternateBase
    palette.text: Panel.theme.palette.text
    palette.button: Panel.theme.palette.button
    palette.buttonText: Panel.theme.palette.buttonText
    palette.light: Panel.theme.palette.light
    palette.midlight: Panel.theme.palette.midlight
    palette.mid: Panel.theme.palette.mid
    palette.dark: Panel.theme.palette.dark
    palette.shadow: Panel.theme.palette.shadow
    palette.highlight: Panel.theme.palette.highlight
    palette.highlightedText: Panel.theme.palette.highlightedText
    palette.toolTipBase: Panel.theme.palette.toolTipBase
    palette.toolTipText: Panel.theme.palette.toolTipText
    palette.placeholderText: Panel.theme.palette.placeholderText
    palette.disabled.buttonText: Panel.theme.palette.disabledText
    palette.disabled.windowText: Panel.theme.palette.disabledText
    palette.disabled.text: Panel.theme.palette.disabledText
    Accessible.role: Accessible.Pane
    Accessible.name: "Quorvane"
    Accessible.description: Panel.header.headline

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
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            sourceComponent: Panel.middle === PanelSection.Configuration ? configurationMessage
                           : Panel.middle === PanelSection.SignIn ? signInPanel : signedInContent
        }
        Divider {}
        UpdateBar {
            Layout.fillWidth: true
            visible: Panel.updateBar.shows
        }
        Divider {
            visible: Panel.updateBar.shows
        }
        Footer {
            gearMenu: root.gearMenu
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
