import QtQuick
import QtQuick.Controls.Fusion

// A tooltip whose text is drawn as it is, never as markup: tooltips show titles, names and
// errors from the service.
ToolTip {
    id: tip

    delay: 600
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
