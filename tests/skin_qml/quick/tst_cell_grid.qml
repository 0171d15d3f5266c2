import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 800
    height: 400
    ZorvConstants { id: zc }

    function connectionNameExists(name) {
        for (var i = 0; i < grid.cellListModel.length; ++i)
            if (grid.cellListModel[i].id === name) return true
        return false
    }
    property var renamed: []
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
            waitForRendering(grid)  // the cells are placed when the frame is drawn
            mouseClick(grid, 100, 25)
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0].id, "c0")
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
                { tag: "new name trimmed", typed: "  Lab  ", bubble: "", sent: true },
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
                compare(background.renamed[0], "Connection 1")
                compare(background.renamed[1], "Lab")
                verify(!grid.editing)
            } else {
                compare(background.renamed.length, 0)
            }
            grid.cancelEditing()
        }
    }
}
