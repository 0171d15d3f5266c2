import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 800
    height: 400
    ZorvConstants { id: zc }

    // Names are the entries' ids here; the entry renamed is no other.
    function connectionNameExists(name, exceptId) {
        for (var i = 0; i < grid.cellListModel.length; ++i)
            if (grid.cellListModel[i].id === name && name !== exceptId) return true
        return false
    }
    property var renamed: []
    // The ids of the cells below item whose focus frame shows.
    function framedCells(item, out) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (child.objectName === "focusFrame" && child.visible) out.push(child.parent.entryId)
            framedCells(child, out)
        }
        return out
    }
    function renameConnection(from, to) { renamed = [from, to] }

    function entries(n) {
        var list = []
        for (var i = 0; i < n; ++i) list.push({ id: "c" + i, niceName: "Connection " + i })
        return list
    }

    CellGrid {
        id: grid
        x: 20
        y: 20
        cellItemFunctor: QtObject {
            function getCellText(entry) { return entry ? entry.niceName : "" }
            function getToolTipText(entry) { return entry ? entry.niceName : "" }
        }
    }
    SignalSpy { id: clicked; target: grid; signalName: "cellClicked" }

    TestCase {
        name: "CellGrid"
        when: windowShown

        function test_pages_data() {
            return [
                { tag: "empty", n: 0, pages: 1, pager: false },
                { tag: "one", n: 1, pages: 1, pager: false },
                { tag: "four", n: 4, pages: 1, pager: false },
                { tag: "five", n: 5, pages: 2, pager: true },
                { tag: "eight", n: 8, pages: 2, pager: true },
                { tag: "nine", n: 9, pages: 3, pager: true },
            ]
        }
        function test_pages(row) {
            grid.cellListModel = background.entries(row.n)
            compare(grid.pageCount, row.pages)
            compare(grid.doPager, row.pager)
            var last = grid.entriesOfPage(row.pages - 1)
            compare(last.length, row.n === 0 ? 0 : row.n - 4 * (row.pages - 1))
        }

        function test_a_shorter_list_brings_the_grid_back_to_its_last_page() {
            grid.cellListModel = background.entries(5)
            grid.goToPage(1)
            compare(grid.currentPage, 1)
            grid.cellListModel = background.entries(4)
            compare(grid.currentPage, 0)
        }

        function test_a_click_on_a_cell_names_its_entry() {
            grid.cellListModel = background.entries(3)
            grid.goToPage(0)
            tryCompare(grid, "settled", true)
            clicked.clear()
            mouseClick(grid, 100, 25)
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0].id, "c0")
        }

        // A rename or a delete gives the grid a new list and its cells are
        // made anew (a delete that takes a grid page away makes the grid
        // pages anew too). A click that follows at once, before the next
        // frame is drawn (a busy client delivers it in the same pass),
        // reaches the cell drawn under it: the text connects with that
        // cell's entry, the gear opens the menu for it, over that gear.
        function test_a_click_right_after_a_new_list_reaches_the_cell_under_it_data() {
            var changes = [
                { name: "the first renamed", entries: 5, deleted: -1 },
                { name: "the first deleted, a grid page less", entries: 9, deleted: 0 },
            ]
            var rows = []
            for (var c = 0; c < changes.length; ++c)
                for (var cell = 0; cell < 4; ++cell)
                    for (var gear = 0; gear < 2; ++gear)
                        rows.push({ tag: changes[c].name + ", " + (gear ? "gear" : "text") + " of cell " + cell,
                                    entries: changes[c].entries, deleted: changes[c].deleted, cell: cell,
                                    gear: gear === 1 })
            return rows
        }
        function test_a_click_right_after_a_new_list_reaches_the_cell_under_it(row) {
            grid.cellListModel = background.entries(row.entries)
            grid.goToPage(0)
            tryCompare(grid, "settled", true)
            waitForRendering(grid)
            clicked.clear()
            grid.closeSettingsMenu()
            grid.activeSettingsId = ""
            var changed = background.entries(row.entries)
            if (row.deleted >= 0)
                changed.splice(row.deleted, 1)
            else
                changed[0].niceName = "Renamed"
            grid.cellListModel = changed
            var left = (row.cell % zc.cellColumns) * (zc.cellWidth + zc.nearSpacing)
            var top = Math.floor(row.cell / zc.cellColumns) * (zc.cellHeight + zc.nearSpacing)
            mouseClick(grid, left + (row.gear ? zc.cellWidth - 20 : 100), top + zc.cellHeight / 2)
            if (row.gear) {
                compare(clicked.count, 0)
                compare(grid.activeSettingsId, changed[row.cell].id)
                var gear = grid.activeSettings.mapToItem(grid, 0, 0)
                verify(gear.x > left && gear.x < left + zc.cellWidth && gear.y > top && gear.y < top + zc.cellHeight,
                       "the menu opens over the gear clicked")
            } else {
                compare(clicked.count, 1)
                compare(clicked.signalArguments[0][0].id, changed[row.cell].id)
            }
            grid.closeSettingsMenu()
            grid.activeSettingsId = ""
        }

        // Nine entries: pages of 0-3, 4-7 and 8 alone, two by two, row by row.
        function test_arrow_keys_move_the_focused_cell_across_pages_data() {
            return [
                { tag: "right", start: 0, keys: [Qt.Key_Right], focused: 1, page: 0 },
                { tag: "down", start: 0, keys: [Qt.Key_Down], focused: 2, page: 0 },
                { tag: "up and left back", start: 3, keys: [Qt.Key_Up, Qt.Key_Left], focused: 0, page: 0 },
                { tag: "right off the page, same row", start: 3, keys: [Qt.Key_Right], focused: 6, page: 1 },
                { tag: "left off the page", start: 4, keys: [Qt.Key_Left], focused: 1, page: 0 },
                { tag: "onto a shorter page, its last", start: 7, keys: [Qt.Key_Right], focused: 8, page: 2 },
                { tag: "nothing past the first", start: 0, keys: [Qt.Key_Left, Qt.Key_Up], focused: 0, page: 0 },
                { tag: "nothing past the last", start: 8, keys: [Qt.Key_Right, Qt.Key_Down], focused: 8, page: 2 },
                { tag: "no cell below", start: 8, keys: [Qt.Key_Up], focused: 8, page: 2 },
            ]
        }
        function test_arrow_keys_move_the_focused_cell_across_pages(row) {
            grid.cellListModel = background.entries(9)
            grid.activeItemId = ""
            grid.forceActiveFocus()
            grid.goToPage(Math.floor(row.start / 4))
            grid.focusIndex = row.start
            for (var i = 0; i < row.keys.length; ++i)
                keyClick(row.keys[i])
            compare(grid.focusIndex, row.focused)
            compare(grid.currentPage, row.page)
        }

        function test_return_chooses_the_focused_cell() {
            grid.cellListModel = background.entries(5)
            grid.activeItemId = ""
            grid.forceActiveFocus()
            grid.goToPage(0)
            grid.focusIndex = 1
            clicked.clear()
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0].id, "c4")
            keyClick(Qt.Key_Enter)
            keyClick(Qt.Key_Space)
            compare(clicked.count, 3)
        }

        function test_the_focus_starts_on_the_active_cell_and_shows() {
            grid.cellListModel = background.entries(6)
            grid.activeItemId = "c5"
            compare(grid.focusIndex, 5)
            background.forceActiveFocus()
            grid.forceActiveFocus()
            compare(grid.currentPage, 1)
            tryCompare(grid, "settled", true)
            compare(background.framedCells(grid, []), ["c5"])
            background.forceActiveFocus()
            compare(background.framedCells(grid, []), [])
        }

        function test_the_active_cell_is_found_by_id() {
            grid.cellListModel = background.entries(3)
            grid.activeItemId = "c2"
            verify(grid.activeItem !== null)
            verify(grid.itemVisible(grid.activeItem))
        }

        function test_rename_rules_data() {
            return [
                { tag: "unchanged name sends nothing", typed: "Connection 1", bubble: "", sent: false },
                { tag: "empty name", typed: "   ", bubble: "Enter a name", sent: false },
                { tag: "name in use", typed: "c0", bubble: "Name already exists", sent: false },
                { tag: "new name trimmed", typed: "  Lab  ", bubble: "", sent: true, name: "Lab" },
                { tag: "the renamed entry's own name is no other's", typed: "c1", bubble: "", sent: true,
                  name: "c1" },
            ]
        }
        function test_rename_rules(row) {
            grid.cellListModel = background.entries(3)
            background.renamed = []
            grid.activeSettingsId = "c1"
            grid.editing = true
            grid.completeRename("Connection 1", row.typed)
            compare(grid.renameBubbleText, row.bubble)
            if (row.sent) {
                compare(background.renamed[0], "c1")
                compare(background.renamed[1], row.name)
                verify(!grid.editing)
            } else {
                compare(background.renamed.length, 0)
            }
            grid.cancelEditing()
        }
    }
}
