import QtQuick 2.15

// Arrows and one dot per page of a list view; the current page's dot is lit.
// Every part places itself: a positioner would place dots made anew (the list
// lost or gained a page) only when the next frame is drawn, and until then
// they would lie on the left arrow and take its clicks.
Item {
    id: pager
    property ListView target: null
    signal leftArrowClicked
    signal rightArrowClicked
    signal pageClicked(int page)

    readonly property int pages: target ? target.count : 0
    readonly property int spacing: 3
    readonly property int dotSize: 8
    readonly property int gap: 4

    width: 100
    height: 20

    // The arrow, a gap, the dots and a gap, then the arrow mirrored.
    Item {
        id: row
        readonly property int firstDot: leftArrow.width + pager.spacing + pager.gap + pager.spacing
        anchors.centerIn: parent
        width: firstDot + pager.pages * (pager.dotSize + pager.spacing) + pager.gap + pager.spacing
               + rightArrow.width
        height: Math.max(leftArrow.height, pager.dotSize)

        Image {
            id: leftArrow
            objectName: "previousPage"
            source: "Pager/newarrow.png"
            anchors.verticalCenter: parent.verticalCenter
            MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: pager.leftArrowClicked() }
        }
        Repeater {
            model: pager.pages
            delegate: Item {
                objectName: "pageDot"
                x: row.firstDot + index * (pager.dotSize + pager.spacing)
                width: pager.dotSize
                height: pager.dotSize
                anchors.verticalCenter: parent.verticalCenter
                Image { source: "Pager/dot.png" }
                Image { source: "Pager/doton.png"; visible: index === pager.target.currentIndex }
                MouseArea { anchors.fill: parent; anchors.margins: -2; onClicked: pager.pageClicked(index) }
            }
        }
        Image {
            id: rightArrow
            objectName: "nextPage"
            x: row.width - width
            source: "Pager/newarrow.png"
            mirror: true
            anchors.verticalCenter: parent.verticalCenter
            MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: pager.rightArrowClicked() }
        }
    }
}
