import QtQuick
import Quorvane.Panel

// One provider of the grid: a dot in the colour of its state and its name; its state in words
// for assistive tools. Its button is made
// only once its row has scrolled into view (rowTop against viewTop and viewBottom, which the
// grid sets), and then stays, so keyboard focus and tooltips survive scrolling.
Item {
    id: cell

    required property string key
    required property string name
    required property color dot
    required property string tooltip
    required property string page
    required property string stateInWords
    property real rowTop: 0
    property real viewTop: 0
    property real viewBottom: 0
    readonly property bool inView: rowTop < viewBottom && rowTop + height > viewTop
    property bool made: false

    onInViewChanged: made = made || inView

    Loader {
        anchors.fill: parent
        active: cell.made
        sourceComponent: ProviderButton {}
        onLoaded: {
            const button = item as ProviderButton;
            button.key = Qt.binding(() => cell.key);
            button.text = Qt.binding(() => cell.name);
            button.toolTip = Qt.binding(() => cell.tooltip);
            button.dot = Qt.binding(() => cell.dot);
            button.page = Qt.binding(() => cell.page);
            button.stateInWords = Qt.binding(() => cell.stateInWords);
        }
    }
}
