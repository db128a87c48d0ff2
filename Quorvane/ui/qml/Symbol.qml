import QtQuick

// One of our symbols, tinted. Decorative: the text beside it carries the meaning.
Image {
    property string name
    property color tint
    property int size: 16

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: name === "" ? "" : "image://symbol/" + name + "/" + tint.toString().substring(1)
    Accessible.ignored: true
}
