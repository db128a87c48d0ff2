import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// A newer release, the install in progress, or why it failed.
Item {
    objectName: "updateBar"
    implicitHeight: rows.implicitHeight + 16

    StackLayout {
        id: rows

        x: 14
        y: 8
        width: parent.width - 28
        currentIndex: ["release", "progress", "failure"].indexOf(panel.updateBar.row)

        RowLayout {
            objectName: "releaseRow"
            spacing: 8
            Symbol {
                name: "arrow.down.circle.fill"
                tint: panel.theme.blue
                size: panel.theme.caption + 6
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 4
                spacing: 2
                Label {
                    objectName: "releaseTitle"
                    Layout.fillWidth: true
                    text: panel.updateBar.title
                    color: panel.theme.primary
                    font.pixelSize: panel.theme.caption
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "releaseNotes"
                    Layout.fillWidth: true
                    visible: panel.updateBar.showsNotes
                    text: panel.updateBar.notes
                    color: panel.theme.secondary
                    font.pixelSize: panel.theme.caption
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    Accessible.description: text
                    ToolTip.visible: notesHover.hovered
                    ToolTip.text: text
                    ToolTip.delay: 600
                    HoverHandler { id: notesHover }
                }
            }
            ProminentButton {
                objectName: "installButton"
                    text: panel.updateBar.installTitle
                description: panel.updateBar.title
                onClicked: panel.install()
            }
        }

        RowLayout {
            objectName: "progressRow"
            spacing: 8
            BusyIndicator {
                implicitWidth: 16
                implicitHeight: 16
                running: parent.visible
                Accessible.ignored: true
            }
            Label {
                objectName: "progressText"
                Layout.fillWidth: true
                text: panel.updateBar.progress
                color: panel.theme.primary
                font.pixelSize: panel.theme.caption
            }
        }

        RowLayout {
            objectName: "failureRow"
            spacing: 8
            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle.fill"
                tint: panel.theme.orange
                size: panel.theme.caption + 3
            }
            Label {
                objectName: "failureText"
                Layout.fillWidth: true
                Layout.rightMargin: 4
                text: panel.updateBar.failure
                color: panel.theme.primary
                font.pixelSize: panel.theme.caption
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
            }
            PanelButton {
                objectName: "failureButton"
                text: panel.updateBar.failureButton
                description: panel.updateBar.failure
                onClicked: panel.retryOrDismiss()
            }
        }
    }
}
