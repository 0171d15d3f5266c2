import QtQuick 2.15

// Arrows and one dot per page of a list view; the current page's dot is lit.
Item {
    id: pager
    property ListView target: null
    signal leftArrowClicked
    signal rightArrowClicked
    signal pageClicked(int page)

    width: 100
    height: 20

    Row {
        anchors.centerIn: parent
        spacing: 3

        Image {
            objectName: "previousPage"
            source: "Pager/newarrow.png"
            anchors.verticalCenter: parent.verticalCenter
            MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: pager.leftArrowClicked() }
        }
        Item { width: 4; height: 1 }
        Repeater {
            model: pager.target ? pager.target.count : 0
            delegate: Item {
                objectName: "pageDot"
                width: 8
                height: 8
                anchors.verticalCenter: parent.verticalCenter
                Image { source: "Pager/dot.png" }
                Image { source: "Pager/doton.png"; visible: index === pager.target.currentIndex }
                MouseArea { anchors.fill: parent; anchors.margins: -2; onClicked: pager.pageClicked(index) }
            }
        }
        Item { width: 4; height: 1 }
        Image {
            objectName: "nextPage"
            source: "Pager/newarrow.png"
            mirror: true
            anchors.verticalCenter: parent.verticalCenter
            MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: pager.rightArrowClicked() }
        }
    }
}
