import QtQuick
import Quorvane.Panel

// What every button of the panel does, whatever it looks like: a click, Enter, Return or Space,
// and an assistive tool's Press action all activate it; hovering shows its tooltip after a
// moment. `contentItem` is laid out inside the paddings, `background` fills the button.
Item {
    id: control

    property string text
    property string toolTip
    property Item contentItem
    property Item background
    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    readonly property bool hovered: pointer.containsMouse
    readonly property bool down: pointer.pressed
    // A ring marks focus that came from the keyboard; a click or the panel's opening moves the
    // focus without one, as the keyboard's user has not yet looked for it.
    readonly property bool visualFocus: activeFocus && !quietFocus
    property bool quietFocus: false

    signal clicked()

    function focusQuietly() {
        quietFocus = true;
        forceActiveFocus();
    }

    implicitWidth: Math.max(background ? background.implicitWidth : 0,
                            (contentItem ? contentItem.implicitWidth : 0) + leftPadding + rightPadding)
    implicitHeight: Math.max(background ? background.implicitHeight : 0,
                             (contentItem ? contentItem.implicitHeight : 0) + topPadding + bottomPadding)
    activeFocusOnTab: true
    // Assistive tools see it through the panel's own interface for buttons, which reads this
    // name and description, tells disabled and expanded states and clicks it on Press.
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: toolTip
    Accessible.focusable: true
    // Where a tool reached the button before the panel's own interface for buttons was in
    // place (a screen reader running as the panel first loads), Qt Quick's asks the button
    // itself.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    onFocusChanged: if (!focus) quietFocus = false
    onContentItemChanged: {
        if (!contentItem)
            return;
        contentItem.parent = content;
        contentItem.anchors.fill = content;
    }
    onBackgroundChanged: {
        if (!background)
            return;
        background.parent = control;
        background.z = -1;
        background.anchors.fill = control;
    }

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            control.clicked();
    }

    // The content's place inside the paddings.
    Item {
        id: content

        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
    }

    MouseArea {
        id: pointer

        anchors.fill: parent
        hoverEnabled: true
        onPressed: control.focusQuietly()
        onClicked: control.clicked()
    }

    PlainToolTip {
        objectName: "toolTip"
        owner: control
        visible: control.toolTip !== "" && control.hovered
        text: control.toolTip
    }
}
