import QtQuick
import Quorvane.Panel

// One provider of the grid, made for the rows in view and reused while the panel scrolls. The
// keyboard follows the grid's order whatever order the reused cells are in: Tab and Backtab go
// to the next and previous provider and on out of the grid, the arrow keys move across the two
// columns and up and down the rows.
ProviderButton {
    id: cell

    required property int index
    required property string name
    required property string tooltip
    required key
    required dot
    required page
    required stateInWords

    // Each cell leaves the gaps between the columns and the rows.
    width: (GridView.view as GridView).cellWidth - 8
    height: (GridView.view as GridView).cellHeight - 6
    text: name
    toolTip: tooltip
    onActiveFocusChanged: if (activeFocus) GridView.view.currentIndex = index

    // Focuses the cell at `target`, made for the purpose if it is out of view.
    function focusCell(target: int): bool {
        const view = GridView.view;
        if (target < 0 || target >= view.count)
            return false;
        view.currentIndex = target;
        view.currentItem.forceActiveFocus(Qt.TabFocusReason);
        return true;
    }

    // Leaves the grid along the window's focus chain, past the other cells.
    function leave(forward: bool) {
        let next = nextItemInFocusChain(forward);
        while (next && next.parent === parent)
            next = next.nextItemInFocusChain(forward);
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    Keys.onTabPressed: if (!focusCell(index + 1)) leave(true)
    Keys.onBacktabPressed: if (!focusCell(index - 1)) leave(false)
    Keys.onLeftPressed: focusCell(index - 1)
    Keys.onRightPressed: focusCell(index + 1)
    Keys.onUpPressed: focusCell(index - 2)
    Keys.onDownPressed: focusCell(index + 2)
}
