import QtQuick 2.15

// The desktops the broker offers; a click on a cell chooses one.
Background {
    id: background
    backAction: backButton
    signal next
    signal previous
    signal resetDesktop(string id)
    signal connectToDesktop(string id)

    property bool moreOpen: false
    readonly property bool busy: statusInteraction ? statusInteraction.statusVisible : false

    function placeErrorBubble() {
        var icon = cellGrid.activeItem
        if (!icon) return
        var p = icon.mapToItem(background, icon.width / 2, icon.height / 2)
        var gridLeft = cellGrid.mapToItem(background, 0, 0).x
        errorBubble.targetX = Math.max(gridLeft, Math.min(gridLeft + cellGrid.width, p.x))
        errorBubble.targetY = p.y
        errorBubble.rightWall = background.width
    }

    onWidthChanged: placeErrorBubble()
    onHeightChanged: placeErrorBubble()
    // The keyboard starts on the desktops: Return chooses one, never BACK.
    Component.onCompleted: cellGrid.forceActiveFocus()

    ZorvConstants { id: zc }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            background.forceActiveFocus()
            background.moreOpen = false
        }
    }

    VorlaneGradient {
        id: band
        x: 0
        y: parent.height / 3
        width: parent.width
        height: moreButton.y + moreButton.height + zc.largeSpacing

        NettoText {
            id: title
            objectName: "title"
            anchors.left: band.client.left
            anchors.leftMargin: zc.largeSpacing
            y: zc.largeSpacing
            text: "Vorlane Kovra<sup>\u00ae</sup> Client"
            textFormat: Text.RichText
            font.pixelSize: zc.h3Size
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: panel
            anchors.top: title.bottom
            anchors.topMargin: 16
            anchors.left: title.left
            width: cellGrid.width + 2 * zc.midSpacing
            height: cellGrid.y + cellGrid.height + zc.midSpacing
            color: "#7fffffff"
            radius: 3

            NettoText {
                id: success
                x: zc.midSpacing
                y: zc.midSpacing
                text: "LOGIN SUCCESSFUL"
                font.weight: Font.DemiBold
            }
            NettoText {
                id: choose
                x: zc.midSpacing
                anchors.top: success.bottom
                anchors.topMargin: zc.nearSpacing
                width: cellGrid.width
                text: "Please choose the desktop you would like to connect to:"
                font.weight: Font.Light
                wrapMode: Text.Wrap
            }
            NettoText {
                id: desktopLabel
                x: zc.midSpacing
                anchors.top: choose.bottom
                anchors.topMargin: zc.nearSpacing
                text: "Desktop:"
            }
            CellGrid {
                id: cellGrid
                objectName: "cellGrid"
                x: zc.midSpacing
                anchors.top: desktopLabel.bottom
                anchors.topMargin: zc.nearSpacing
                enableSettingsMenu: false
                cellListModel: typeof desktopList !== "undefined" && desktopList ? desktopList : []
                activeItemId: vmListInteraction.desktopId
                cellItemFunctor: QtObject {
                    function getCellText(entry) {
                        if (!entry) return ""
                        return entry.name + (entry.resetAllowed ? " CAN RESET" : " cannot reset this one")
                    }
                    function getToolTipText(entry) { return entry ? entry.name : "" }
                }
                onCellClicked: {
                    if (background.busy) return
                    errorInteraction.errorVisible = false
                    background.connectToDesktop(model.id)
                }
                onPageChanged: background.placeErrorBubble()
                onActiveItemChanged: background.placeErrorBubble()
                onCurrentPageChanged: background.placeErrorBubble()
            }
        }

        NettoButton {
            id: moreButton
            objectName: "moreButton"
            x: panel.x
            anchors.top: panel.bottom
            anchors.topMargin: zc.nearSpacing
            enabled: !background.busy
            activeFocusOnTab: false
            onClicked: background.moreOpen = !background.moreOpen
            Image { anchors.centerIn: parent; source: "ConnectionManagerInteraction/menu_icon.png" }
        }
        NettoButton {
            id: backButton
            objectName: "backButton"
            anchors.left: moreButton.right
            anchors.leftMargin: zc.nearSpacing
            anchors.top: moreButton.top
            text: "BACK"
            enabled: !background.busy
            onClicked: {
                errorInteraction.errorVisible = false
                background.previous()
            }
        }
        Dropdown {
            id: moreMenu
            target: moreButton
            visible: background.moreOpen
            tabIcon: "ConnectionManagerInteraction/menu_icon.png"
            menuItems: ListModel { ListElement { displayText: "About" } }
            function itemClicked(index) {
                background.moreOpen = false
                about.visible = true
            }
        }
    }

    Bubble {
        id: errorBubble
        objectName: "errorBubble"
        text: errorInteraction.message
        visible: errorInteraction.errorVisible && cellGrid.itemVisible(cellGrid.activeItem)
        onWidthChanged: background.placeErrorBubble()
        onHeightChanged: background.placeErrorBubble()
    }

    About {
        id: about
        onClosed: cellGrid.forceActiveFocus()
    }
}
