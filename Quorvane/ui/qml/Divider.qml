import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: Panel.theme.divider
}
