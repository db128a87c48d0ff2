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
        text: Panel.texts.refresh
        description: Panel.texts.refreshDescription
        enabled: Panel.footer.refreshEnabled
        onClicked: Panel.refresh()
    }
    PanelButton {
        objectName: "portalButton"
        symbol: "safari"
        text: Panel.texts.portal
        description: Panel.texts.portalDescription
        enabled: Panel.footer.portalEnabled
        onClicked: Panel.openPortal()
    }
    Item { Layout.fillWidth: true }
    PanelButton {
        id: gear

        objectName: "gearButton"
        flat: true
        symbol: "gearshape"
        description: Panel.texts.settingsDescription
        Accessible.name: Panel.texts.settings
        onClicked: footer.gearMenu.popup(gear.mapToGlobal(gear.width, gear.height))
    }
}
