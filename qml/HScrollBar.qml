import QtQuick 2.15

// A horizontal scroll bar along a flickable's bottom edge, shown only while
// the content does not fit.
Rectangle {
    id: bar
    property Flickable target: null
    property alias sliderColor: slider.color
    readonly property bool needed: target !== null && target.width > 0 && target.contentWidth > target.width
    readonly property real track: width
    readonly property real minSlider: 30

    height: 17
    radius: 10
    color: "#b3b3b3"
    anchors.left: target ? target.left : undefined
    anchors.right: target ? target.right : undefined
    anchors.bottom: target ? target.bottom : undefined
    anchors.margins: 5
    opacity: needed ? 1 : 0
    visible: opacity > 0
    // No fade when the bar is made: a bar that is not needed starts hidden.
    property bool ready: false
    Component.onCompleted: ready = true
    Behavior on opacity { enabled: bar.ready; NumberAnimation { duration: 500 } }

    function scrollTo(x) {
        if (!target) return
        var most = Math.max(0, target.contentWidth - target.width)
        target.contentX = Math.max(0, Math.min(most, x))
    }

    Rectangle {
        id: slider
        color: "#343434"
        radius: 10
        height: parent.height
        width: bar.target ? Math.max(bar.minSlider, bar.track * bar.target.visibleArea.widthRatio) : bar.minSlider
        x: bar.target ? Math.min(bar.track - bar.minSlider,
                                 Math.max(0, bar.track * bar.target.visibleArea.xPosition)) : 0
    }
    MouseArea {
        anchors.fill: parent
        property real start: 0
        property real content: 0
        onPressed: { start = mouse.x; content = bar.target ? bar.target.contentX : 0 }
        onPositionChanged: {
            if (bar.target)
                bar.scrollTo(content + (mouse.x - start) * bar.target.contentWidth / bar.track)
        }
    }
}
