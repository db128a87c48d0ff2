import QtQuick
import Quorvane.Panel

// The face of a bordered button: a light gradient framed by a darker line, flat while pressed,
// the frame in the accent colour while the keyboard's focus is on it. A highlighted button is
// filled with the accent colour instead. A flat button shows its face only while it is
// pointed at, pressed or focused.
Rectangle {
    id: face

    required property ButtonBase control
    property bool flat: false
    property bool highlighted: false
    readonly property controlColours colours: Panel.theme.palette
    readonly property bool hovered: control.enabled && control.hovered
    // The button colour, lighter and less saturated, a shade darker unless pointed at, darker
    // again while pressed.
    readonly property color base: {
        const button = colours.button;
        const lighter = Qt.lighter(button, 1 + Math.max(1, Math.floor((180 - grey(button)) / 6)) / 100);
        let colour = Qt.hsva(lighter.hsvHue, lighter.hsvSaturation * 0.75, lighter.hsvValue, lighter.a);
        if (!hovered)
            colour = Qt.darker(colour, 1.04);
        if (control.down)
            colour = Qt.darker(colour, 1.1);
        return colour;
    }
    readonly property color outline: {
        if (!control.enabled)
            return Qt.lighter(Qt.darker(colours.window, 1.4), 1.15);
        if (!control.visualFocus)
            return Qt.darker(colours.window, 1.4);
        const focus = Qt.darker(colours.highlight, 1.25);
        return focus.hsvValue > 160 / 255 ? Qt.hsla(focus.hslHue, focus.hslSaturation, 160 / 255, focus.a) : focus;
    }

    function grey(colour: color): int {
        return Math.floor((Math.round(colour.r * 255) * 11 + Math.round(colour.g * 255) * 16
                           + Math.round(colour.b * 255) * 5) / 32);
    }

    implicitWidth: highlighted ? 60 : 80
    implicitHeight: highlighted ? 22 : 24
    visible: !flat || control.down || control.visualFocus || hovered
    radius: highlighted ? 5 : 2
    opacity: highlighted && !control.enabled ? 0.5 : 1
    color: !highlighted ? base
         : control.down ? Qt.darker(colours.highlight, 1.15) : colours.highlight
    gradient: highlighted || control.down ? null : shading
    border.width: highlighted ? (control.visualFocus ? 2 : 0) : 1
    border.color: highlighted ? Qt.lighter(colours.highlight, 1.6) : outline

    Gradient {
        id: shading
        GradientStop { position: 0; color: Qt.lighter(face.base, 1.24) }
        GradientStop { position: 1; color: Qt.lighter(face.base, 1.02) }
    }

    // A faint inner line that lifts the face from its frame.
    Rectangle {
        x: 1
        y: 1
        width: parent.width - 2
        height: parent.height - 2
        visible: !face.highlighted
        radius: 2
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 30 / 255)
    }
}
