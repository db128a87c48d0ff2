import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// A newer release, the install in progress, or why it failed. Only the row the phase chooses
// takes room, so the bar is as tall as that row.
Item {
    id: bar

    objectName: "updateBar"
    implicitHeight: rows.implicitHeight + 16

    ColumnLayout {
        id: rows

        x: 14
        y: 8
        width: parent.width - 28
        spacing: 0

        RowLayout {
            objectName: "releaseRow"
            Layout.fillWidth: true
            visible: Panel.updateRow === PanelSection.Release
            spacing: 8
            Symbol {
                name: "arrow.down.circle.fill"
                tint: Panel.theme.blue
                size: Panel.theme.caption + 6
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 4
                spacing: 2
                Text {
                    objectName: "releaseTitle"
                    Layout.fillWidth: true
                    text: Panel.updateBar.title
                    textFormat: Text.PlainText
                    color: Panel.theme.primary
                    font.pixelSize: Panel.theme.caption
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Text {
                    id: notes

                    objectName: "releaseNotes"
                    Layout.fillWidth: true
                    visible: Panel.updateBar.showsNotes
                    text: Panel.updateBar.notes
                    textFormat: Text.PlainText
                    color: Panel.theme.secondary
                    font.pixelSize: Panel.theme.caption
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    Accessible.description: text
                    HoverHandler { id: notesHover }
                    PlainToolTip {
                        owner: notes
                        visible: notesHover.hovered
                        text: notes.text
                    }
                }
            }
            ProminentButton {
                objectName: "installButton"
                text: Panel.updateBar.installTitle
                description: Panel.updateBar.title
                onClicked: Panel.install()
            }
        }

        RowLayout {
            objectName: "progressRow"
            Layout.fillWidth: true
            visible: Panel.updateRow === PanelSection.Progress
            spacing: 8
            Spinner {
                objectName: "progressSpinner"
                implicitWidth: 16
                implicitHeight: 16
                Accessible.ignored: true
            }
            Text {
                objectName: "progressText"
                Layout.fillWidth: true
                text: Panel.updateBar.progress
                textFormat: Text.PlainText
                color: Panel.theme.primary
                font.pixelSize: Panel.theme.caption
            }
        }

        RowLayout {
            objectName: "failureRow"
            Layout.fillWidth: true
            visible: Panel.updateRow === PanelSection.Failure
            spacing: 8
            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle.fill"
                tint: Panel.theme.orange
                size: Panel.theme.caption + 3
            }
            Text {
                objectName: "failureText"
                Layout.fillWidth: true
                Layout.rightMargin: 4
                text: Panel.updateBar.failure
                textFormat: Text.PlainText
                color: Panel.theme.primary
                font.pixelSize: Panel.theme.caption
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
            }
            PanelButton {
                objectName: "failureButton"
                text: Panel.updateBar.failureButton
                description: Panel.updateBar.failure
                onClicked: Panel.retryOrDismiss()
            }
        }
    }
}
