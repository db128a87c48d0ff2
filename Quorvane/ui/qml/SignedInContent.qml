import QtQuick
import Quorvane.Panel

// The scroll area of a signed-in panel: banners, incident cards and providers. It grows with
// its content up to 460 px and scrolls beyond.
Item {
    id: scroll

    objectName: "signedInContent"
    implicitHeight: Math.min(content.implicitHeight, 460)

    // Keeps the item with keyboard focus in view while tabbing through the content.
    readonly property Item focusItem: Window.activeFocusItem
    onFocusItemChanged: {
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
        Accessible.name: "Incidents and providers"
    }
}
