import QtQuick
import Quorvane.Panel

// An indeterminate progress ring that fills its whole size: a ring fading around from a bright
// head, turning once a second while it is shown.
Item {
    id: spinner

    readonly property Item contentItem: ring

    Accessible.role: Accessible.Animation

    Canvas {
        id: ring

        readonly property color colour: Panel.theme.palette.text

        anchors.fill: parent
        onColourChanged: requestPaint()
        onPaint: {
            const context = getContext("2d");
            const side = Math.min(width, height);
            const line = 2 * Math.max(1, Math.round(side / 14));
            const radius = (side - line) / 2 - 0.5;
            context.reset();
            const gradient = context.createConicalGradient(width / 2, height / 2, 0);
            gradient.addColorStop(0, colour);
            gradient.addColorStop(0.05, colour);
            gradient.addColorStop(1, "transparent");
            context.lineWidth = line;
            context.lineCap = "round";
            context.strokeStyle = gradient;
            context.beginPath();
            context.arc(width / 2, height / 2, radius, 0, 2 * Math.PI);
            context.stroke();
        }

        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
