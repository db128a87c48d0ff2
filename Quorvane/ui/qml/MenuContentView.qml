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
    Accessible.role: Accessible.Pane
    Accessible.name: Panel.texts.name
    Accessible.description: Panel.header.headline

    // Each opening, and each change of the middle section while open, puts the focus on the
    // first control a Tab would reach, so a screen reader starts there and Enter acts on it.
    function focusFirstControl() {
        const first = root.nextItemInFocusChain(true);
        if (first instanceof ButtonBase)
            (first as ButtonBase).focusQuietly();
    }
    Window.onVisibilityChanged: if (Window.visibility !== Window.Hidden) focusFirstControl()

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
            // The control that had the focus may have gone with the section before.
            onLoaded: if (root.Window.visibility !== Window.Hidden && !(root.Window.activeFocusItem instanceof ButtonBase))
                          root.focusFirstControl()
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
