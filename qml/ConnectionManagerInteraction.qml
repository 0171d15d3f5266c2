import QtQuick 2.15

// The saved connections: a click on a cell connects, the gear renames or
// deletes, NEW CONNECTION goes on to the address page.
Background {
    id: background
    signal newConnection
    // Each names the entry by its id: its nice name, unless that is listed
    // twice.
    signal connect(string connectionName)
    signal deleteConnection(string connectionName)
    signal renameConnection(string fromName, string toName)

    property bool moreOpen: false
    // The entry the delete confirmation asks about, and its name.
    property string pendingDelete: ""
    property string pendingDeleteName: ""
    readonly property bool busy: statusInteraction ? statusInteraction.statusVisible : false

    function trimString(s) { return String(s).replace(/^\s+|\s+$/g, "") }

    // Whether the name would be stored as the name of a saved connection
    // other than the entry exceptId (the one being renamed), when given.
    function connectionNameExists(name, exceptId) {
        if (typeof connectionsList === "undefined" || !connectionsList) return false
        for (var i = 0; i < connectionsList.length; ++i) {
            var entry = connectionsList[i]
            if (exceptId !== undefined && entry.id === exceptId) continue
            if (entry.isNamed(name)) return true
        }
        return false
    }

    function closeMenus() {
        moreOpen = false
        cellGrid.closeSettingsMenu()
    }

    function placeErrorBubble() {
        var icon = cellGrid.activeItem
        if (!icon) return
        var p = icon.mapToItem(panel, icon.width / 2, icon.height / 2)
        errorBubble.targetX = Math.max(cellGrid.x, Math.min(cellGrid.x + cellGrid.width, p.x))
        errorBubble.targetY = p.y
    }

    // The keyboard's place on the page: the saved connections, or NEW
    // CONNECTION when there are none.
    function focusHome() {
        if (cellGrid.entryCount > 0) cellGrid.forceActiveFocus()
        else newButton.forceActiveFocus()
    }

    onWidthChanged: placeErrorBubble()
    onHeightChanged: placeErrorBubble()
    // Escape abandons a rename, or closes an open menu.
    Keys.onEscapePressed: {
        if (cellGrid.editing) cellGrid.cancelEditing()
        else closeMenus()
    }
    // The keyboard starts on the saved connections.
    Component.onCompleted: focusHome()

    ZorvConstants { id: zc }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            background.forceActiveFocus()
            background.closeMenus()
            cellGrid.proceedRename()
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
                id: intro
                x: zc.midSpacing
                y: zc.midSpacing
                width: cellGrid.width
                text: "Reconnect by selecting a previously saved connection:"
                font.weight: Font.Light
                wrapMode: Text.Wrap
            }
            CellGrid {
                id: cellGrid
                objectName: "cellGrid"
                x: zc.midSpacing
                anchors.top: intro.bottom
                anchors.topMargin: zc.nearSpacing
                cellListModel: typeof connectionsList !== "undefined" && connectionsList ? connectionsList : []
                activeItemId: connectionManagerInteraction.connectionId
                cellItemFunctor: QtObject {
                    function getCellText(entry) { return entry ? entry.niceName : "" }
                    function getToolTipText(entry) {
                        if (!entry) return ""
                        var tip = entry.niceName + "\nURL: " + entry.serverUrl
                        if (entry.desktopName !== "") tip += "\nDesktop: " + entry.desktopName
                        return tip
                    }
                }
                settingsMenuItems: ListModel {
                    ListElement { displayText: "Rename" }
                    ListElement { displayText: "Delete" }
                }
                function settingsItemClicked(index) {
                    if (index === 0) {
                        cellGrid.editing = true
                    } else {
                        background.pendingDelete = cellGrid.activeSettingsId
                        var entry = cellGrid.cellListModel[cellGrid.indexOfId(cellGrid.activeSettingsId)]
                        background.pendingDeleteName = entry ? entry.niceName : ""
                        deletePopup.visible = true
                    }
                }
                onCellClicked: {
                    if (background.busy) return
                    errorInteraction.errorVisible = false
                    background.connect(model.id)
                }
                onPageChanged: background.placeErrorBubble()
                onActiveItemChanged: background.placeErrorBubble()
                onCurrentPageChanged: background.placeErrorBubble()
            }

            Bubble {
                id: errorBubble
                objectName: "errorBubble"
                text: errorInteraction.message
                visible: errorInteraction.errorVisible && cellGrid.itemVisible(cellGrid.activeItem)
                onWidthChanged: background.placeErrorBubble()
                onHeightChanged: background.placeErrorBubble()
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
            onClicked: {
                cellGrid.finishRename()
                background.moreOpen = !background.moreOpen
            }
            Image { anchors.centerIn: parent; source: "ConnectionManagerInteraction/menu_icon.png" }
        }
        NettoButton {
            id: newButton
            objectName: "newConnectionButton"
            anchors.left: moreButton.right
            anchors.leftMargin: zc.nearSpacing
            anchors.top: moreButton.top
            text: "NEW CONNECTION"
            enabled: !background.busy
            onClicked: {
                cellGrid.finishRename()
                background.newConnection()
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

    Popup {
        id: deletePopup
        objectName: "deletePopup"
        visible: false
        title: "Confirm delete"
        body: "Do you really want to delete this saved connection?\n\n" + background.pendingDeleteName
        nextButtonTitle: "Yes"
        prevButtonTitle: "No"
        showPrevButton: true
        onPrev: {
            visible = false
            cellGrid.forceActiveFocus()
        }
        onNext: {
            visible = false
            background.deleteConnection(background.pendingDelete)
            if (typeof connectionsList === "undefined" || !connectionsList || connectionsList.length === 0)
                background.newConnection()
            else
                cellGrid.forceActiveFocus()
        }
    }

    About {
        id: about
        onClosed: background.focusHome()
    }
}
