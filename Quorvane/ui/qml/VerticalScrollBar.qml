import QtQuick
import Quorvane.Panel

// The scroll bar of a Flickable: a thin handle along its right edge that shows while the
// content moves or the pointer is on it, or always when `alwaysOn`. The handle can be dragged
// and the track clicked. Assistive tools read and set the scrolled distance as its value.
Item {
    id: bar

    required property Flickable flickable
    property bool alwaysOn: false
    readonly property real size: flickable.visibleArea.heightRatio
    readonly property real maximumValue: Math.max(0, flickable.contentHeight - flickable.height)
    readonly property real minimumValue: 0
    readonly property real stepSize: flickable.height
    property real value: 0
    readonly property bool active: alwaysOn || flickable.moving || pointer.containsMouse || pointer.pressed

    function scrollTo(distance: real) {
        flickable.contentY = Math.max(minimumValue, Math.min(distance, maximumValue));
    }

    implicitWidth: 10
    visible: size < 1
    Accessible.role: Accessible.ScrollBar
    Accessible.onIncreaseAction: scrollTo(flickable.contentY + stepSize)
    Accessible.onDecreaseAction: scrollTo(flickable.contentY - stepSize)

    onValueChanged: if (value !== flickable.contentY) scrollTo(value)
    Connections {
        target: bar.flickable
        function onContentYChanged() { bar.value = bar.flickable.contentY; }
    }

    Rectangle {
        id: handle

        x: 2
        y: 2 + bar.flickable.visibleArea.yPosition * (bar.height - 4)
        width: 6
        height: Math.max(bar.size, bar.width / bar.height) * (bar.height - 4)
        radius: width / 2
        color: pointer.pressed ? Panel.theme.palette.dark : Panel.theme.palette.mid
        opacity: 0

        states: State {
            name: "active"
            when: bar.active && bar.size < 1
            PropertyChanges { handle.opacity: 0.75 }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: handle; duration: 200; property: "opacity"; to: 0 }
            }
        }
    }

    MouseArea {
        id: pointer

        property real grabbedAt: 0

        anchors.fill: parent
        hoverEnabled: true
        onPressed: mouse => {
            const onHandle = mouse.y >= handle.y && mouse.y < handle.y + handle.height;
            grabbedAt = onHandle ? mouse.y - handle.y : handle.height / 2;
            if (!onHandle)
                drag(mouse.y);
        }
        onPositionChanged: mouse => {
            if (pressed)
                drag(mouse.y);
        }

        function drag(y: real) {
            const track = bar.height - 4 - handle.height;
            if (track > 0)
                bar.scrollTo((y - grabbedAt - 2) / track * bar.maximumValue);
        }
    }
}
