import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

RowLayout {
    objectName: "footer"
    spacing: 8

    PanelButton {
        objectName: "refreshButton"
        symbol: "arrow.clockwise"
        text: "Refresh"
        description: "Checks the status now"
        enabled: panel.footer.refreshEnabled
        onClicked: panel.refresh()
    }
    PanelButton {
        objectName: "portalButton"
        symbol: "safari"
        text: "Portal"
        description: "Opens the portal in your browser"
        enabled: panel.footer.portalEnabled
        onClicked: panel.openPortal()
    }
    Item { Layout.fillWidth: true }
    PanelButton {
        id: gear

        objectName: "gearButton"
        flat: true
        symbol: "gearshape"
        description: "Notifications, updates, account and quit"
        Accessible.name: "Settings"
        onClicked: gearMenu.popup(gear.mapToGlobal(gear.width, gear.height))
    }
}
