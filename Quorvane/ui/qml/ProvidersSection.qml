import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// The toggle row and, while expanded, a two-column grid of every monitored provider. A cell is
// made only once its row has scrolled into view: viewTop and viewBottom give the visible part
// of the scroll area in this section's coordinates.
ColumnLayout {
    id: section

    property real viewTop: 0
    property real viewBottom: 0

    readonly property int rowHeight: Panel.theme.caption + 8
    readonly property int rowPitch: rowHeight + 6

    objectName: "providersSection"
    spacing: 6

    PlainButton {
        id: toggle

        // Assistive tools read it as expanded or collapsed.
        readonly property bool expanded: Panel.showAll

        objectName: "providersToggle"
        Layout.fillWidth: true
        text: "All providers"
        toolTip: Panel.showAll ? "Hide the providers" : "Show every monitored provider"
        padding: 2
        onClicked: Panel.toggleShowAll()
        contentItem: RowLayout {
            Text {
                text: toggle.text
                textFormat: Text.PlainText
                color: Panel.theme.secondary
                font.pixelSize: Panel.theme.caption
                font.weight: Font.DemiBold
            }
            Symbol {
                objectName: "chevron"
                name: Panel.chevron
                tint: Panel.theme.secondary
                size: Panel.theme.caption2
            }
            Item { Layout.fillWidth: true }
        }
    }

    Item {
        id: expander

        objectName: "providerGrid"
        Layout.fillWidth: true
        implicitHeight: Panel.showAll ? grid.implicitHeight : 0
        visible: implicitHeight > 0
        clip: true
        Behavior on implicitHeight {
            NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
        }

        Grid {
            id: grid

            width: parent.width
            columns: 2
            rowSpacing: 6
            columnSpacing: 8

            Repeater {
                // The cells exist only while the grid is open or closing.
                model: Panel.showAll || expander.implicitHeight > 0 ? Panel.cells : null
                onItemAdded: (index, item) => {
                    const cell = item as ProviderCell;
                    cell.width = Qt.binding(() => (grid.width - grid.columnSpacing) / 2);
                    cell.height = Qt.binding(() => section.rowHeight);
                    cell.rowTop = Qt.binding(() => expander.y + Math.floor(index / 2) * section.rowPitch);
                    cell.viewTop = Qt.binding(() => section.viewTop);
                    // One row ahead of the view, so Tab finds the next row and scrolls it in.
                    cell.viewBottom = Qt.binding(() => section.viewBottom + section.rowPitch);
                }
                ProviderCell {}
            }
        }
    }
}
