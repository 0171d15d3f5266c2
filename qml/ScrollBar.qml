import QtQuick 2.15

// A vertical scroll bar along a flickable's right edge, shown only while the
// content does not fit.
Rectangle {
    id: bar
    property Flickable target: null
    property alias sliderColor: slider.color
    readonly property bool needed: target !== null && target.height > 0 && target.contentHeight > target.height
    readonly property real track: height
    readonly property real minSlider: 30

    width: 17
    radius: 10
    color: "#b3b3b3"
    anchors.right: target ? target.right : undefined
    anchors.top: target ? target.top : undefined
    anchors.bottom: target ? target.bottom : undefined
    anchors.margins: 5
    opacity: needed ? 1 : 0
    visible: opacity > 0
    // No fade when the bar is made: a bar that is not needed starts hidden.
    property bool ready: false
    Component.onCompleted: ready = true
    Behavior on opacity { enabled: bar.ready; NumberAnimation { duration: 500 } }

    function scrollTo(y) {
        if (!target) return
        var most = Math.max(0, target.contentHeight - target.height)
        target.contentY = Math.max(0, Math.min(most, y))
    }

    Rectangle {
        id: slider
        color: "#343434"
        radius: 10
        width: parent.width
        height: bar.target ? Math.max(bar.minSlider, bar.track * bar.target.visibleArea.heightRatio) : bar.minSlider
        y: bar.target ? Math.min(bar.track - bar.minSlider,
                                 Math.max(0, bar.track * bar.target.visibleArea.yPosition)) : 0
    }
    MouseArea {
        id: trackMouse
        anchors.fill: parent
        property real pressY: 0
        onPressed: {
            pressY = mouse.y
            if (mouse.y >= slider.y && mouse.y <= slider.y + slider.height) {
                dragStart = mouse.y
                dragContent = bar.target.contentY
                dragging = true
            } else {
                dragging = false
                pager.restart()
            }
        }
        onReleased: { pager.stop(); dragging = false }
        onPositionChanged: {
            if (dragging && bar.target)
                bar.scrollTo(dragContent + (mouse.y - dragStart) * bar.target.contentHeight / bar.track)
        }
        property bool dragging: false
        property real dragStart: 0
        property real dragContent: 0
    }
    Timer {
        id: pager
        interval: 20
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (!bar.target) return
            var step = trackMouse.pressY < slider.y ? -bar.target.height : bar.target.height
            if ((step < 0 && trackMouse.pressY >= slider.y) || (step > 0 && trackMouse.pressY <= slider.y + slider.height)) {
                stop()
                return
            }
            bar.scrollTo(bar.target.contentY + step)
        }
    }
}
