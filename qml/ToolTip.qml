import QtQuick 2.15

// A tool tip that waits a second before it fades in; set state to "visible"
// to show it and back to "" to hide it.
Rectangle {
    id: tip
    property alias text: label.text

    width: label.implicitWidth + zc.toolTipSpacing
    height: label.implicitHeight + zc.toolTipSpacing
    color: "lightyellow"
    border.color: "black"
    border.width: 1
    opacity: 0
    visible: opacity > 0
    z: 1000

    NettoText {
        id: label
        anchors.centerIn: parent
        text: "No text"
        font.pixelSize: zc.h5Size
    }

    states: State {
        name: "visible"
        PropertyChanges { target: tip; opacity: 1.0 }
    }
    transitions: [
        Transition {
            from: ""
            to: "visible"
            SequentialAnimation {
                PauseAnimation { duration: zc.toolTipDelayMs }
                NumberAnimation { target: tip; property: "opacity"; duration: zc.toolTipAnimDurationMs }
            }
        },
        Transition {
            from: "visible"
            to: ""
            NumberAnimation {
                target: tip
                property: "opacity"
                duration: zc.toolTipAnimDurationMs
                easing.type: Easing.InOutQuad
            }
        }
    ]
}
