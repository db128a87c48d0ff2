import QtQuick
import QtQuick.Layouts
import Quorvane.Panel

RowLayout {
    id: footer

    required property GearMenu gearMenu

    objectName: "footer"
    spacing: 8

    PanelButton {
        objectName: "refreshButton"
        symbol: "arrow.clockwise"
        text: "Refresh"
        description: "Checks the status now"
        enabled: Panel.footer.refreshEnabled
        onClicked: Panel.refresh()
    }
    PanelButton {
        objectName: "portalButton"
        symbol: "safari"
        text: "Portal"
        description: "Opens the portal in your browser"
        enabled: Panel.footer.portalEnabled
        onClicked: Panel.openPortal()
    }
    Item { Layout.fillWidth: true }
    PanelButton {
        id: gear

        objectName: "gearButton"
        flat: true
        symbol: "gearshape"
        description: "Notifications, updates, account and quit"
        Accessible.name: "Settings"
        onClicked: footer.gearMenu.popup(gear.mapToGlobal(gear.width, gear.height))
    }
}
