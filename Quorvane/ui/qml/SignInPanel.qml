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
            text: Panel.texts.signInTitle
            color: Panel.theme.primary
            font.pixelSize: Panel.theme.headline
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: Panel.texts.signInExplanation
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
            text: Panel.texts.signIn
            description: Panel.texts.signInDescription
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
                text: Panel.texts.signInWaiting
                color: Panel.theme.secondary
                font.pixelSize: Panel.theme.caption
                wrapMode: Text.Wrap
            }
            PanelButton {
                objectName: "cancelSignInButton"
                text: Panel.texts.cancel
                description: Panel.texts.cancelDescription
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
