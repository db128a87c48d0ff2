import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

// The toggle row and, while expanded, a two-column grid of every monitored provider. viewTop and
// viewBottom give the visible part of the scroll area in this section's coordinates.
ColumnLayout {
    id: section

    property real viewTop: 0
    property real viewBottom: 0

    readonly property int rowHeight: Panel.theme.caption + 8
    readonly property int rowPitch: rowHeight + 6

    objectName: "providersSection"
    spacing: 6

    // The keyboard enters the grid from above at its first provider and from below at its last:
    // the window's focus chain reaches whichever cell it meets first, and reused cells are in no
    // order. A click, or the window giving the focus back, leaves it where it went.
    readonly property Item focusItem: Window.activeFocusItem
    property Item lastFocusItem: null
    onFocusItemChanged: {
        const from = lastFocusItem;
        lastFocusItem = focusItem;
        if (!(focusItem instanceof ProviderCell) || focusItem.parent !== grid.contentItem || !from
                || from.parent === grid.contentItem || (focusItem as ProviderCell).quietFocus)
            return;
        // Below the grid, or below the scroll area that shows part of it.
        const fromBelow = from.mapToItem(section, 0, 0).y >= Math.min(expander.y + expander.height, section.viewBottom);
        const target = fromBelow ? grid.count - 1 : 0;
        if ((focusItem as ProviderCell).index !== target)
            Qt.callLater(section.enterAt, target, fromBelow ? Qt.BacktabFocusReason : Qt.TabFocusReason);
    }

    // Moves the focus, once the window has settled the last move, to the cell at `target`.
    function enterAt(target: int, reason: int) {
        if (target >= grid.count)
            return;
        grid.currentIndex = target;
        grid.currentItem.forceActiveFocus(reason);
    }

    PlainButton {
        id: toggle

        // Assistive tools read it as expanded or collapsed.
        readonly property bool expanded: Panel.showAll

        objectName: "providersToggle"
        Layout.fillWidth: true
        text: Panel.texts.allProviders
        toolTip: Panel.providersToolTip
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

        // Cells are made only for the rows in view and reused as the panel scrolls: the view is
        // as tall as the visible part of the scroll area, stands where that part is, and shows
        // the rows behind it. One row beyond each edge is kept ready, so Tab and the arrow keys
        // find the next row and scroll it in. The current cell, the one last focused, stays.
        GridView {
            id: grid

            readonly property real shownTop: Math.max(0, Math.min(section.viewTop - expander.y, implicitHeight - height))

            objectName: "providerCells"
            // Each column's cell ends 8 px before the next column, the last one past the edge.
            width: section.width + 8
            implicitHeight: Math.max(0, Math.ceil(count / 2) * section.rowPitch - 6)
            height: Math.max(0, Math.min(implicitHeight, section.viewBottom - section.viewTop))
            y: shownTop
            contentY: shownTop
            interactive: false
            cellWidth: width / 2
            cellHeight: section.rowPitch
            cacheBuffer: section.rowPitch
            reuseItems: true
            currentIndex: -1
            highlightFollowsCurrentItem: false
            keyNavigationEnabled: false
            // The cells exist only while the grid is open or closing.
            model: Panel.showAll || expander.implicitHeight > 0 ? Panel.cells : null
            delegate: ProviderCell {}
            // A reset of the model moves the view back to its start; it follows the scroll area.
            onContentYChanged: if (contentY !== shownTop) contentY = Qt.binding(() => grid.shownTop)
        }
    }
}
