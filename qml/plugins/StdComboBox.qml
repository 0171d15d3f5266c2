import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2

// The drop-down element of the pages, registered as StdComboBox in
// com.vorlane.qmlplugins 1.0. Its model is an item model (a string list
// model from the page object); the texts come from the display role.
FocusScope {
    id: root
    property alias model: combo.model
    readonly property alias count: combo.count
    property alias currentIndex: combo.currentIndex
    readonly property alias currentText: combo.currentText
    property int maxCount: 2147483647
    property alias fontFamily: combo.font.family

    implicitWidth: 160
    implicitHeight: 29
    activeFocusOnTab: true

    QQC2.ComboBox {
        id: combo
        anchors.fill: parent
        focus: true
        textRole: "display"
        font.pixelSize: 14

        background: Rectangle {
            color: "white"
            border.color: combo.activeFocus ? "#ff2fbbed" : "#ffb6b6b6"
            border.width: 1
            radius: 3
        }
        contentItem: Text {
            leftPadding: 10
            rightPadding: combo.indicator.width + 4
            text: combo.displayText
            font: combo.font
            color: "#ff4d4d4d"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
