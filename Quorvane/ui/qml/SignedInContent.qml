import QtQuick
import Quorvane.Panel

// The scroll area of a signed-in panel: banners, incident cards and providers. It grows with
// its content up to 460 px and scrolls beyond.
Item {
    id: scroll

    objectName: "signedInContent"
    implicitHeight: Math.min(content.implicitHeight, 460)

    // Keeps the item with keyboard focus in view while tabbing through the content. Focus that
    // a click or the opening gave, or that comes back with the window, leaves the view alone:
    // the user may have scrolled away from it on purpose.
    readonly property Item focusItem: Window.activeFocusItem
    property Item lastFocusItem: null
    onFocusItemChanged: reveal.restart()

    function revealFocusItem() {
        if (!focusItem || focusItem === lastFocusItem)
            return;
        lastFocusItem = focusItem;
        if (!(focusItem instanceof ButtonBase) || !(focusItem as ButtonBase).visualFocus)
            return;
        let item = focusItem;
        while (item && item !== content)
            item = item.parent;
        if (!item)
            return;
        const top = focusItem.mapToItem(content, 0, 0).y;
        if (top < flick.contentY)
            flick.contentY = top;
        else if (top + focusItem.height > flick.contentY + flick.height)
            flick.contentY = top + focusItem.height - flick.height;
    }

    // The focused item's flags settle after the window names it.
    Timer {
        id: reveal

        interval: 0
        onTriggered: scroll.revealFocusItem()
    }

    Flickable {
        id: flick

        objectName: "contentFlick"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content

            width: flick.width
            padding: 14
            spacing: 14

            ErrorBanner {
                width: content.width - 28
                visible: Panel.errorBanner.shows
            }
            SetupNudge {
                width: content.width - 28
                visible: Panel.showsNudge
            }
            NoIncidentsRow {
                width: content.width - 28
                visible: Panel.showsNoIncidents
            }
            Repeater {
                model: Panel.cards
                IncidentCard {
                    width: parent ? parent.width - 28 : 0
                }
            }
            ProvidersSection {
                width: content.width - 28
                viewTop: flick.contentY - y
                viewBottom: flick.contentY + flick.height - y
            }
        }
    }

    VerticalScrollBar {
        objectName: "contentScrollBar"
        flickable: flick
        x: scroll.width - width
        height: scroll.height
        alwaysOn: content.implicitHeight > 460
        Accessible.name: Panel.texts.content
    }
}
