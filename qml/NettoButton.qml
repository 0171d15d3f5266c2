import QtQuick 2.15

// A push button: as wide as its label plus a margin, half transparent while
// disabled, framed in light blue while it has the keyboard focus.
FocusScope {
    id: button
    property alias text: label.text
    property alias fontFamily: label.font.family
    property alias fontPixelSize: label.font.pixelSize
    property alias fontWeight: label.font.weight
    property int margin: zc.textBoxWidthMargin
    readonly property alias pressed: mouse.pressed
    signal clicked

    function enable() { enabled = true }
    function disable() { enabled = false }

    implicitWidth: label.implicitWidth + margin
    implicitHeight: zc.textBoxHeight
    opacity: enabled ? 1.0 : 0.5
    activeFocusOnTab: true

    BorderImage {
        anchors.fill: parent
        border { left: 10; right: 10; top: 10; bottom: 10 }
        source: mouse.pressed ? "NettoButton/button_on.png" : "NettoButton/button_off.png"
    }
    Text {
        id: label
        anchors.centerIn: parent
        font.family: zc.labelFontFamily
        font.pixelSize: zc.labelFontSize
        font.weight: Font.Light
        color: zc.buttonLabelColor
        textFormat: Text.PlainText
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: zc.lightBlue
        border.width: 2
        radius: 3
        visible: button.activeFocus
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: {
            console.log("mouse area clicked!")
            button.clicked()
        }
    }
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()
}
