import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// The toggle row and, while expanded, a two-column grid of every monitored provider. A cell is
// made only once its row has scrolled into view: viewTop and viewBottom give the visible part
// of the scroll area in this section's coordinates.
ColumnLayout {
    id: section

    property real viewTop: 0
    property real viewBottom: 0

    readonly property int rowHeight: panel.theme.caption + 8
    readonly property int rowPitch: rowHeight + 6

    objectName: "providersSection"
    spacing: 6

    PlainButton {
        id: toggle

        objectName: "providersToggle"
        Layout.fillWidth: true
        text: "All providers"
        toolTip: panel.showAll ? "Hide the providers" : "Show every monitored provider"
        Accessible.checkable: true
        Accessible.checked: panel.showAll
        padding: 2
        onClicked: panel.toggleShowAll()
        contentItem: RowLayout {
            Label {
                text: toggle.text
                color: panel.theme.secondary
                font.pixelSize: panel.theme.caption
                font.weight: Font.DemiBold
            }
            Symbol {
                objectName: "chevron"
                name: panel.chevron
                tint: panel.theme.secondary
                size: panel.theme.caption2
            }
            Item { Layout.fillWidth: true }
        }
    }

    Item {
        id: expander

        objectName: "providerGrid"
        Layout.fillWidth: true
        implicitHeight: panel.showAll ? grid.implicitHeight : 0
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
                model: panel.showAll || expander.implicitHeight > 0 ? panel.cells : []

                Item {
                    id: slot

                    required property var modelData
                    required property int index
                    readonly property real rowTop: expander.y + Math.floor(index / 2) * section.rowPitch
                    readonly property bool inView: rowTop < section.viewBottom && rowTop + height > section.viewTop
                    // Once made, a cell stays, so keyboard focus and tooltips survive scrolling.
                    property bool made: false

                    width: (grid.width - grid.columnSpacing) / 2
                    height: section.rowHeight
                    onInViewChanged: made = made || inView
                    Component.onCompleted: made = inView

                    Loader {
                        anchors.fill: parent
                        active: slot.made
                        sourceComponent: PlainButton {
                            id: cell

                            objectName: "cell-" + slot.modelData.key
                            text: slot.modelData.name
                            toolTip: slot.modelData.tooltip
                            padding: 1
                            onClicked: panel.open(slot.modelData.page)
                            contentItem: RowLayout {
                                spacing: 6
                                Rectangle {
                                    objectName: "dot"
                                    implicitWidth: 8
                                    implicitHeight: 8
                                    radius: 4
                                    color: slot.modelData.dot
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: cell.text
                                    color: panel.theme.primary
                                    font.pixelSize: panel.theme.caption
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
