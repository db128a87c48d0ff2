import QtQuick
import Quorvane.Panel

// A tooltip whose text is drawn as it is, never as markup: tooltips show titles, names and
// errors from the service. Once the pointer has rested on its owner for a moment it shows
// above the owner, or below it where the window has no room above, always inside the window.
Item {
    id: tip

    required property Item owner
    property string text
    readonly property Item contentItem: label
    property bool rested: false

    // Above everything else in the window, whose content item it joins.
    parent: owner.Window.contentItem
    z: 1000
    width: parent ? Math.min(label.implicitWidth + 12, parent.width - 12) : 0
    height: label.implicitHeight + 12
    Accessible.ignored: true

    onVisibleChanged: if (!visible) rested = false

    function place() {
        const window = parent;
        const at = owner.mapToItem(window, (owner.width - width) / 2, -height - 3);
        const below = owner.mapToItem(window, 0, owner.height + 3).y;
        x = Math.max(6, Math.min(at.x, window.width - width - 6));
        y = at.y >= 6 || below + height > window.height - 6 ? Math.max(6, at.y) : below;
    }

    Timer {
        interval: 600
        running: tip.visible && !tip.rested
        onTriggered: {
            tip.place();
            tip.rested = true;
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: tip.rested
        color: Panel.theme.palette.toolTipBase
        border.color: Panel.theme.palette.toolTipText

        Rectangle {
            z: -1
            x: 1
            y: 1
            width: parent.width
            height: parent.height
            color: Panel.theme.palette.shadow
            opacity: 0.5
        }
        Text {
            id: label

            x: 6
            y: 6
            width: parent.width - 12
            text: tip.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Panel.theme.palette.toolTipText
        }
    }
}
