import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// One provider with incidents: its name, the count in the colour of its worst severity, the
// most severe items and a link to the portal for the rest.
Rectangle {
    id: card

    required property var modelData

    objectName: "card-" + modelData.key
    implicitHeight: body.implicitHeight + 20
    radius: 8
    color: Qt.rgba(panel.theme.primary.r, panel.theme.primary.g, panel.theme.primary.b, 0.04)
    Accessible.role: Accessible.Grouping
    Accessible.name: modelData.accessibleName
    Accessible.description: modelData.accessibleDescription

    Rectangle {
        objectName: "stripe"
        x: 0
        y: 6
        width: 3
        height: parent.height - 12
        radius: 2
        color: card.modelData.colour
    }

    ColumnLayout {
        id: body
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "cardName"
                Layout.fillWidth: true
                text: card.modelData.name
                color: panel.theme.primary
                font.pixelSize: panel.theme.subheadline
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                objectName: "cardCount"
                text: card.modelData.count
                color: card.modelData.colour
                font.pixelSize: panel.theme.caption
                font.weight: Font.DemiBold
            }
        }
        Repeater {
            model: card.modelData.items
            PlainButton {
                id: row

                required property var modelData

                objectName: "itemRow"
                Layout.fillWidth: true
                text: modelData.accessibleName
                toolTip: modelData.title
                onClicked: panel.open(modelData.address)
                padding: 2
                contentItem: RowLayout {
                    spacing: 8
                    SeverityPill {
                        Layout.alignment: Qt.AlignBaseline
                        text: row.modelData.pill
                        colour: row.modelData.colour
                    }
                    Label {
                        objectName: "itemTitle"
                        Layout.alignment: Qt.AlignBaseline
                        Layout.fillWidth: true
                        text: row.modelData.title
                        color: panel.theme.primary
                        font.pixelSize: panel.theme.caption
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
        PlainButton {
            id: more

            objectName: "moreLink"
            visible: card.modelData.showsMore
            text: card.modelData.more
            toolTip: "Opens the portal"
            padding: 2
            contentItem: Label {
                text: more.text
                color: panel.theme.blue
                font.pixelSize: panel.theme.caption
                font.underline: more.hovered
            }
            onClicked: panel.openPortal()
        }
    }
}
