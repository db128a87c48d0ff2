import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// One provider with incidents: its name, the count in the colour of its worst severity, the
// most severe items and a link to the portal for the rest.
Rectangle {
    id: card

    required property string key
    required property string name
    required property string count
    required property color colour
    required property string accessibleName
    required property string accessibleDescription
    required property CardItemListModel items
    required property bool showsMore
    required property string more

    objectName: "card-" + key
    implicitHeight: body.implicitHeight + 20
    radius: 8
    color: Qt.rgba(Panel.theme.primary.r, Panel.theme.primary.g, Panel.theme.primary.b, 0.04)
    Accessible.role: Accessible.Grouping
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription

    Rectangle {
        objectName: "stripe"
        x: 0
        y: 6
        width: 3
        height: parent.height - 12
        radius: 2
        color: card.colour
    }

    ColumnLayout {
        id: body
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "cardName"
                Layout.fillWidth: true
                text: card.name
                textFormat: Text.PlainText
                color: Panel.theme.primary
                font.pixelSize: Panel.theme.subheadline
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardCount"
                text: card.count
                textFormat: Text.PlainText
                color: card.colour
                font.pixelSize: Panel.theme.caption
                font.weight: Font.DemiBold
            }
        }
        Repeater {
            model: card.items
            PlainButton {
                id: row

                required property string title
                required property string pill
                required property color colour
                required property string address
                required property string accessibleName

                objectName: "itemRow"
                Layout.fillWidth: true
                text: accessibleName
                toolTip: title
                onClicked: Panel.open(address)
                padding: 2
                contentItem: RowLayout {
                    spacing: 8
                    SeverityPill {
                        Layout.alignment: Qt.AlignBaseline
                        text: row.pill
                        colour: row.colour
                    }
                    Text {
                        objectName: "itemTitle"
                        Layout.alignment: Qt.AlignBaseline
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        color: Panel.theme.primary
                        font.pixelSize: Panel.theme.caption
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
            visible: card.showsMore
            text: card.more
            toolTip: Panel.texts.moreToolTip
            padding: 2
            contentItem: Text {
                text: more.text
                textFormat: Text.PlainText
                color: Panel.theme.blue
                font.pixelSize: Panel.theme.caption
                font.underline: more.hovered
            }
            onClicked: Panel.openPortal()
        }
    }
}
