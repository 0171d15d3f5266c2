import QtQuick 2.15

// A modal popup over the whole page: a fade, a box with title, body and one
// or two buttons. Escape answers with prev() when the prev button shows,
// otherwise with next(). The keyboard stays in the popup while it is open:
// it starts on the next button, Tab and Shift-Tab move between the buttons,
// and Return, Enter or Space press the focused one.
FocusScope {
    id: popup
    property alias title: titleText.text
    property alias titleColor: titleText.color
    property string body: ""
    property alias nextButtonTitle: nextButton.text
    property alias prevButtonTitle: prevButton.text
    property bool showPrevButton: false
    signal next
    signal prev

    anchors.fill: parent
    focus: true
    z: 900
    onVisibleChanged: if (visible) takeFocus()
    Component.onCompleted: if (visible) takeFocus()
    Keys.onEscapePressed: showPrevButton ? popup.prev() : popup.next()
    // Reached when no button has the focus (the buttons take these keys).
    Keys.onReturnPressed: popup.next()
    Keys.onEnterPressed: popup.next()
    Keys.onTabPressed: moveFocus()
    Keys.onBacktabPressed: moveFocus()

    function takeFocus() {
        forceActiveFocus()
        nextButton.forceActiveFocus()
    }
    // With two buttons the next one in either direction is the other one.
    function moveFocus() {
        if (showPrevButton && nextButton.activeFocus)
            prevButton.forceActiveFocus()
        else
            nextButton.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: "#66111111"
        opacity: popup.visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }
    BorderImage {
        source: "Popup/shadow.png"
        border { left: 10; right: 10; top: 10; bottom: 10 }
        x: box.x - 5
        y: box.y
        width: box.width + 10
        height: box.height + 10
    }
    Rectangle {
        id: box
        color: "#fff3f3f3"
        radius: 4
        anchors.centerIn: parent
        width: Math.max(titleText.implicitWidth, bodyArea.width, buttons.width) + 40
        height: titleText.height + 13 + bodyArea.height + 13 + buttons.height + 40

        Text {
            id: titleText
            x: 20
            y: 20
            font.family: zc.labelFontFamily
            font.pixelSize: zc.h3Size
            font.weight: Font.DemiBold
            color: zc.labelColor
            textFormat: Text.PlainText
        }
        Flickable {
            id: bodyArea
            x: 20
            anchors.top: titleText.bottom
            anchors.topMargin: 13
            width: Math.min(bodyMeasure.implicitWidth + 1, popup.width / 2)
            height: Math.min(bodyText.height, popup.height / 2)
            contentWidth: width
            contentHeight: bodyText.height
            clip: true
            interactive: contentHeight > height

            NettoText {
                id: bodyText
                objectName: "popupBody"
                width: bodyArea.width
                text: popup.body
                wrapMode: Text.Wrap
            }
        }
        ScrollBar {
            target: bodyArea
            color: "#77b3b3b3"
            sliderColor: "#77343434"
        }
        NettoText {
            id: bodyMeasure
            visible: false
            text: popup.body
        }
        Item {
            id: buttons
            anchors.top: bodyArea.bottom
            anchors.topMargin: 13
            anchors.horizontalCenter: parent.horizontalCenter
            width: popup.showPrevButton ? 2 * Math.max(nextButton.width, prevButton.width) + 20 : nextButton.width
            height: nextButton.height

            NettoButton {
                id: nextButton
                text: "OK"
                x: popup.showPrevButton ? buttons.width / 2 - 10 - width : 0
                onClicked: popup.next()
                // Handled here: a button's own Tab would leave the popup.
                Keys.onTabPressed: popup.moveFocus()
                Keys.onBacktabPressed: popup.moveFocus()
            }
            NettoButton {
                id: prevButton
                text: "Cancel"
                visible: popup.showPrevButton
                x: buttons.width / 2 + 10
                onClicked: popup.prev()
                Keys.onTabPressed: popup.moveFocus()
                Keys.onBacktabPressed: popup.moveFocus()
            }
        }
    }
}
