import QtQuick 2.15

// A single-line text field: white box, grey border, hint text while empty,
// at most 50 characters.
FocusScope {
    id: field
    height: zc.textBoxHeight
    width: 200

    property alias text: input.text
    property alias textColor: input.color
    property alias echoMode: input.echoMode
    property alias hintText: hint.text
    property alias hintColor: hint.color
    property alias readOnly: input.readOnly
    property alias maximumLength: input.maximumLength

    function selectAll() { input.selectAll() }
    function selectNone() {
        input.cursorPosition = input.text.length
        input.deselect()
    }

    Rectangle {
        anchors.fill: parent
        color: "white"
        border.color: field.activeFocus ? zc.lightBlue : "#ffb6b6b6"
        border.width: 1
        radius: 3
    }
    TextInput {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        font.family: zc.labelFontFamily
        font.pixelSize: zc.labelFontSize
        font.weight: Font.Normal
        color: zc.labelColor
        maximumLength: 50
        selectByMouse: true
        selectionColor: zc.lightBlue
        selectedTextColor: zc.white
        focus: true
        clip: true
    }
    Text {
        id: hint
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        font: input.font
        color: zc.hintLabelColor
        textFormat: Text.PlainText
        elide: Text.ElideRight
        visible: input.text.length === 0
    }
}
