import QtQuick

Rectangle {
    width: 400
    height: 300
    color: "#f4f4f4"

    Text {
        anchors.centerIn: parent
        text: "Hello"
    }
}
