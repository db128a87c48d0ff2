import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

Item {
    id: signIn

    objectName: "signInPanel"
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 12

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "person.badge.key"
            tint: Panel.theme.secondary
            size: 34
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Sign in with your work account"
            color: Panel.theme.primary
            font.pixelSize: Panel.theme.headline
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: "Quorvane opens your browser for the sign-in and comes back here when you are done."
            color: Panel.theme.secondary
            font.pixelSize: Panel.theme.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        ProminentButton {
            objectName: "signInButton"
            Layout.fillWidth: true
            large: true
            symbol: "arrow.right.circle.fill"
            text: "Sign in with Microsoft"
            description: "Opens your browser to sign in with your work or school account"
            onClicked: Panel.signIn()
        }
        RowLayout {
            id: waiting

            objectName: "signInWaiting"
            Layout.fillWidth: true
            visible: Panel.signInPanel.waiting
            spacing: 8
            Spinner {
                implicitWidth: 16
                implicitHeight: 16
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                text: "Finish signing in in your browser."
                color: Panel.theme.secondary
                font.pixelSize: Panel.theme.caption
                wrapMode: Text.Wrap
            }
            PanelButton {
                objectName: "cancelSignInButton"
                text: "Cancel"
                description: "Stops waiting for the sign-in in your browser"
                onClicked: Panel.cancelSignIn()
            }
        }
        Text {
            objectName: "signInError"
            Layout.fillWidth: true
            visible: Panel.signInPanel.showsError
            text: Panel.signInPanel.error
            textFormat: Text.PlainText
            color: Panel.theme.red
            font.pixelSize: Panel.theme.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.AlertMessage
        }
    }
}
