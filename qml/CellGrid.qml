import QtQuick 2.15

// A paged grid of cells over a list of objects: cellColumns x cellRows cells
// per grid page, the pages side by side with a pager when there is more than
// one. The user supplies cellItemFunctor (getCellText, getToolTipText) and,
// on the grid, settingsItemClicked(index); renaming needs
// connectionNameExists(name, exceptId) and renameConnection(id, name) on the
// page's root element "background". Entries are told apart by their ids.
// From the keyboard the grid takes the focus like a button (Tab), the arrow
// keys move the focused cell, from the edge of a grid page onto the next one,
// and Return, Enter or Space choose it as a click would. F2 and Delete are the
// settings menu's first and second entries (Rename, Delete) for the focused
// cell.
FocusScope {
    id: grid
    property var cellListModel: []
    property var cellItemFunctor: null
    property string activeItemId: ""
    property Item activeItem: null
    property Item activeSettings: null
    property string activeSettingsId: ""
    property bool editing: false
    property Item editingItem: null
    property bool enableSettingsMenu: true
    property alias settingsMenuItems: settingsMenu.menuItems
    property alias currentPage: pages.currentIndex
    property alias renameBubbleText: renameBubble.text
    // The entry whose cell the keyboard is on; it starts on the active one.
    property int focusIndex: 0

    readonly property int perPage: zc.cellColumns * zc.cellRows
    readonly property int entryCount: cellListModel ? cellListModel.length : 0
    readonly property int pageCount: Math.floor(Math.max(0, entryCount - 1) / perPage) + 1
    readonly property bool doPager: entryCount > perPage
    readonly property int pageWidth: zc.cellColumns * zc.cellWidth + (zc.cellColumns - 1) * zc.nearSpacing
    readonly property int pageHeight: zc.cellRows * zc.cellHeight + (zc.cellRows - 1) * zc.nearSpacing
    // The pages have slid to the current one.
    readonly property bool settled: Math.abs(pages.contentX - pages.currentIndex * zc.cellColumns
                                             * (zc.cellWidth + zc.nearSpacing)) < 1
    readonly property bool busy: typeof statusInteraction !== "undefined" && statusInteraction
                                 ? statusInteraction.statusVisible : false

    signal cellClicked(var model)
    signal pageChanged

    activeFocusOnTab: true
    Keys.onLeftPressed: moveFocus(-1, 0)
    Keys.onRightPressed: moveFocus(1, 0)
    Keys.onUpPressed: moveFocus(0, -1)
    Keys.onDownPressed: moveFocus(0, 1)
    Keys.onReturnPressed: chooseFocused()
    Keys.onEnterPressed: chooseFocused()
    Keys.onSpacePressed: chooseFocused()
    Keys.onPressed: {
        if (event.key === Qt.Key_F2 || event.key === Qt.Key_Delete) {
            settingsForFocused(event.key === Qt.Key_F2 ? 0 : 1)
            event.accepted = true
        }
    }

    function settingsItemClicked(index) {}

    function trimString(s) { return String(s).replace(/^\s+|\s+$/g, "") }

    function entriesOfPage(page) {
        var result = []
        for (var i = page * perPage; i < Math.min(entryCount, (page + 1) * perPage); ++i)
            result.push(cellListModel[i])
        return result
    }

    // The menu's entry stays named by activeSettingsId: a rename in progress
    // edits that cell, and a click elsewhere on the page, which closes the
    // menus first, still completes it.
    function closeSettingsMenu() {
        activeSettings = null
    }

    function cancelEditing() {
        renameBubble.text = ""
        endEditing()
    }

    // The keyboard goes back from the name field to the cells. A hidden item
    // keeps the focus it has, so the field gives it up: its keys must not
    // reach a rename that has ended. It holds the focus also while the window
    // has none, and the cells take it in its place.
    function endEditing() {
        var field = editingItem
        editing = false
        editingItem = null
        if (field && field.focus) {
            field.focus = false
            grid.forceActiveFocus()
        }
    }

    // What the settings menu's entry does, for the focused cell.
    function settingsForFocused(index) {
        if (editing || busy || !enableSettingsMenu || focusIndex >= entryCount) return
        hideToolTip()
        activeSettings = null
        activeSettingsId = String(cellListModel[focusIndex].id)
        settingsItemClicked(index)
    }

    // Ends a rename of the entry activeSettingsId, whose cell shows oldName,
    // with the new name, or keeps the field open with a reason. The page is
    // asked whether another entry has the name, and renames the entry by its
    // id: cells of one name stand for different entries.
    function completeRename(oldName, newName) {
        if (editingItem) {
            var p = editingItem.mapToItem(grid, 13, 0)
            renameBubble.targetX = p.x
            renameBubble.targetY = p.y
        }
        var id = activeSettingsId
        var name = trimString(newName)
        if (name === oldName) {
            cancelEditing()
        } else if (name === "") {
            renameBubble.text = "Enter a name"
        } else if (background.connectionNameExists(name, id)) {
            renameBubble.text = "Name already exists"
        } else {
            endEditing()
            renameBubble.text = ""
            background.renameConnection(id, name)
        }
    }

    function proceedRename() {
        if (editing && editingItem)
            completeRename(entryText(cellListModel[indexOfId(activeSettingsId)]), editingItem.text)
    }

    function entryText(entry) { return cellItemFunctor && entry ? cellItemFunctor.getCellText(entry) : "" }

    // A click on a button of the page that goes on to do something else
    // (leave the page, open a menu) ends a rename first: the name typed is
    // stored when the rules take it, and a refused one is dropped, since its
    // field goes with the click. Paging abandons a rename instead.
    function finishRename() {
        proceedRename()
        if (editing) cancelEditing()
    }

    function itemVisible(item) {
        if (!item) return false
        var p = item.mapToItem(pages.contentItem, 0, 0)
        return p.x >= pages.contentX && p.x < pages.contentX + pages.width
    }

    // Another page takes the settings menu's cell off the screen, and the
    // menu with it; a rename in progress is abandoned, as Escape abandons it.
    function goToPage(page) {
        cancelEditing()
        var target = Math.max(0, Math.min(pageCount - 1, page))
        if (target !== pages.currentIndex) {
            closeSettingsMenu()
            activeSettingsId = ""
        }
        pages.currentIndex = target
        if (Math.floor(focusIndex / perPage) !== pages.currentIndex)
            focusIndex = Math.min(pages.currentIndex * perPage, Math.max(0, entryCount - 1))
    }

    function indexOfId(id) {
        for (var i = 0; i < entryCount; ++i)
            if (cellListModel[i] && String(cellListModel[i].id) === id) return i
        return -1
    }

    // Moves the focused cell by a column or a row within its grid page; a
    // column past the page's edge is on the neighbouring page, in the same
    // row (or on the last entry of a shorter last page).
    function moveFocus(dx, dy) {
        if (editing || busy || entryCount === 0) return
        var page = Math.floor(focusIndex / perPage)
        var local = focusIndex % perPage
        var row = Math.floor(local / zc.cellColumns) + dy
        var column = local % zc.cellColumns + dx
        if (row < 0 || row >= zc.cellRows) return
        if (column < 0) {
            if (page === 0) return
            page -= 1
            column = zc.cellColumns - 1
        } else if (column >= zc.cellColumns) {
            if (page === pageCount - 1) return
            page += 1
            column = 0
        }
        var target = page * perPage + row * zc.cellColumns + column
        if (target >= entryCount) {
            if (page === Math.floor(focusIndex / perPage)) return
            target = entryCount - 1
        }
        focusIndex = target
        goToPage(page)
    }

    // What a click on a cell does.
    function choose(entry) {
        if (typeof errorInteraction !== "undefined" && errorInteraction)
            errorInteraction.errorVisible = false
        hideToolTip()
        if (editing)
            proceedRename()
        else
            cellClicked(entry)
    }

    function chooseFocused() {
        if (editing || busy || focusIndex >= entryCount) return
        choose(cellListModel[focusIndex])
    }

    function focusActiveEntry() {
        var active = indexOfId(activeItemId)
        focusIndex = active >= 0 ? active : Math.max(0, Math.min(focusIndex, entryCount - 1))
    }

    width: pageWidth
    height: pageHeight + (doPager ? zc.nearSpacing + pager.height : 0)

    onCellListModelChanged: {
        if (pages.currentIndex > pageCount - 1)
            pages.currentIndex = pageCount - 1
        focusActiveEntry()
    }
    onActiveItemIdChanged: focusActiveEntry()
    // The keyboard arriving (Tab, or the window's focus coming back) shows
    // the focused cell's page; the rename field taking it is no arrival, and
    // the rename goes on.
    onActiveFocusChanged: if (activeFocus && !editing && entryCount > 0) goToPage(Math.floor(focusIndex / grid.perPage))

    ListView {
        id: pages
        width: grid.pageWidth
        height: grid.pageHeight
        clip: true
        interactive: false
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: zc.cellColumns * (zc.cellWidth + zc.nearSpacing)
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        model: grid.pageCount
        onContentXChanged: grid.pageChanged()

        delegate: Item {
            id: gridPage
            readonly property int pageIndex: index
            width: zc.cellColumns * (zc.cellWidth + zc.nearSpacing)
            height: grid.pageHeight

            // Each cell places itself: a positioner would place cells made
            // anew (the list changed) only when the next frame is drawn, and
            // until then they would all lie on the first cell's place, where
            // a click would reach the last one made.
            Item {
                Repeater {
                    model: grid.entriesOfPage(gridPage.pageIndex)
                    delegate: cellComponent
                }
            }
        }
    }

    Component {
        id: cellComponent
        Item {
            id: cell
            readonly property var entry: modelData
            readonly property string entryId: entry ? String(entry.id) : ""
            readonly property bool isActive: entryId === grid.activeItemId && entryId !== ""
            readonly property string cellText: grid.cellItemFunctor ? grid.cellItemFunctor.getCellText(entry) : ""
            readonly property bool renaming: grid.editing && entryId === grid.activeSettingsId
            // Its place in the list: its grid page (the delegate around the
            // item it sits in) and its place on that page, row by row.
            readonly property int entryIndex: (parent && parent.parent ? parent.parent.pageIndex : 0) * grid.perPage
                                              + index
            x: index % zc.cellColumns * (zc.cellWidth + zc.nearSpacing)
            y: Math.floor(index / zc.cellColumns) * (zc.cellHeight + zc.nearSpacing)
            width: zc.cellWidth
            height: zc.cellHeight

            onIsActiveChanged: if (isActive) grid.activeItem = icon
            Component.onCompleted: if (isActive) grid.activeItem = icon

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "#ffffff" }
                    GradientStop { position: 0.4; color: "#ffffff" }
                    GradientStop { position: 1.0; color: "#dedede" }
                }
            }
            Rectangle {
                x: 0
                width: segment.x
                height: parent.height
                color: "#3324bceb"
                visible: textMouse.containsMouse && !grid.busy && !grid.editing
            }
            Rectangle {
                x: segment.x
                width: segment.width
                height: parent.height
                color: "#3324bceb"
                visible: gearMouse.containsMouse && !grid.busy
            }
            Rectangle {
                objectName: "focusFrame"
                anchors.fill: parent
                color: "transparent"
                border.color: zc.lightBlue
                border.width: 2
                radius: 3
                visible: grid.activeFocus && !grid.editing && cell.entryIndex === grid.focusIndex
            }
            Image {
                id: icon
                source: "VmListInteraction/connection-icon.png"
                anchors.verticalCenter: parent.verticalCenter
                x: (cell.height - height) / 2
            }
            NettoText {
                id: label
                objectName: "cellText"
                anchors.left: icon.right
                anchors.leftMargin: zc.nearSpacing
                anchors.right: segment.left
                anchors.rightMargin: zc.nearSpacing
                anchors.verticalCenter: parent.verticalCenter
                text: cell.cellText
                elide: Text.ElideMiddle
                visible: !cell.renaming
            }
            NettoTextInput {
                id: renameInput
                objectName: "renameField"
                anchors.fill: label
                anchors.leftMargin: -10
                visible: cell.renaming
                textColor: cell.renaming && grid.trimString(text) !== cell.cellText
                           && background.connectionNameExists(grid.trimString(text), cell.entryId) ? "red" : zc.labelColor
                onTextChanged: grid.renameBubbleText = ""
                onVisibleChanged: {
                    if (visible) {
                        text = cell.cellText
                        grid.editingItem = renameInput
                        selectAll()
                        forceActiveFocus()
                    }
                }
                Keys.onReturnPressed: if (cell.renaming) grid.completeRename(cell.cellText, text)
                Keys.onEnterPressed: if (cell.renaming) grid.completeRename(cell.cellText, text)
                Keys.onEscapePressed: if (cell.renaming) grid.cancelEditing()
            }
            Item {
                id: segment
                anchors.right: parent.right
                width: Math.max(gear.width, spinner.width) + 2 * zc.nearSpacing
                height: parent.height

                Image {
                    id: gear
                    objectName: "gear"
                    anchors.centerIn: parent
                    source: "ConnectionManagerInteraction/inactivegear.png"
                    visible: !(cell.isActive && grid.busy)
                }
                ActivityIndicator {
                    id: spinner
                    anchors.centerIn: parent
                    visible: cell.isActive && grid.busy
                }
            }
            MouseArea {
                id: textMouse
                x: 0
                width: segment.x
                height: parent.height
                hoverEnabled: true
                enabled: !grid.busy
                onEntered: grid.showToolTip(textMouse, mouseX, mouseY,
                                            grid.cellItemFunctor ? grid.cellItemFunctor.getToolTipText(cell.entry) : "")
                onPositionChanged: grid.moveToolTip(textMouse, mouse.x, mouse.y)
                onExited: grid.hideToolTip()
                onClicked: {
                    if (!grid.editing) grid.focusIndex = cell.entryIndex
                    grid.choose(cell.entry)
                }
            }
            MouseArea {
                id: gearMouse
                x: segment.x
                width: segment.width
                height: parent.height
                hoverEnabled: true
                enabled: !grid.busy
                onEntered: grid.showToolTip(gearMouse, mouseX, mouseY, "settings")
                onPositionChanged: grid.moveToolTip(gearMouse, mouse.x, mouse.y)
                onExited: grid.hideToolTip()
                onClicked: {
                    grid.hideToolTip()
                    if (grid.editing) {
                        grid.proceedRename()
                    } else if (!grid.enableSettingsMenu) {
                        return
                    } else if (grid.activeSettings === gear) {
                        grid.closeSettingsMenu()
                        grid.activeSettingsId = ""
                    } else {
                        gearProxy.at = gear.mapToItem(pages.contentItem, 0, 0)
                        gearProxy.width = gear.width
                        gearProxy.height = gear.height
                        grid.activeSettings = gear
                        grid.activeSettingsId = cell.entryId
                    }
                }
            }
        }
    }

    function showToolTip(area, x, y, text) {
        cellToolTip.text = text
        moveToolTip(area, x, y)
        cellToolTip.state = "visible"
    }
    function moveToolTip(area, x, y) {
        var p = area.mapToItem(grid, x, y)
        cellToolTip.x = p.x + 20
        cellToolTip.y = p.y + 20
    }
    function hideToolTip() { cellToolTip.state = "" }

    Pager {
        id: pager
        visible: grid.doPager
        target: pages
        anchors.top: pages.bottom
        anchors.topMargin: zc.nearSpacing
        anchors.horizontalCenter: pages.horizontalCenter
        onLeftArrowClicked: grid.goToPage(pages.currentIndex - 1)
        onRightArrowClicked: grid.goToPage(pages.currentIndex + 1)
        onPageClicked: grid.goToPage(page)
    }

    // The open gear's place: the menu goes along while the pages slide.
    Item {
        id: gearProxy
        property point at
        x: pages.x + at.x - pages.contentX
        y: pages.y + at.y - pages.contentY
    }
    Dropdown {
        id: settingsMenu
        target: gearProxy
        visible: grid.activeSettings !== null
        alignment: rightAlign
        tabIcon: "ConnectionManagerInteraction/activegear.png"
        function itemClicked(index) {
            // The entry's cell stays named by activeSettingsId for the rename.
            grid.activeSettings = null
            grid.settingsItemClicked(index)
        }
    }

    Bubble {
        id: renameBubble
        title_text: ""
        visible: text !== "" && grid.editingItem !== null && grid.itemVisible(grid.editingItem)
        onCloseButton: text = ""
    }

    ToolTip { id: cellToolTip }
}
