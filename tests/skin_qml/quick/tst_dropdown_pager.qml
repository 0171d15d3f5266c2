import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 600
    height: 400
    ZorvConstants { id: zc }

    NettoButton { id: opener; x: 40; y: 40; text: "" }
    property int chosen: -1
    Dropdown {
        id: menu
        target: opener
        menuItems: ListModel {
            ListElement { displayText: "Rename" }
            ListElement { displayText: "Delete" }
        }
        function itemClicked(index) { background.chosen = index }
    }

    ListView {
        id: list
        model: 3
        width: 10
        height: 10
        orientation: ListView.Horizontal
        delegate: Item { width: 10; height: 10 }
    }
    Pager { id: pager; target: list; x: 100; y: 300 }
    SignalSpy { id: pageClicks; target: pager; signalName: "pageClicked" }
    SignalSpy { id: lefts; target: pager; signalName: "leftArrowClicked" }
    SignalSpy { id: rights; target: pager; signalName: "rightArrowClicked" }

    TestCase {
        name: "Dropdown"
        when: windowShown

        function test_rows_call_item_clicked_data() {
            return [ { tag: "first", index: 0 }, { tag: "second", index: 1 } ]
        }
        function test_rows_call_item_clicked(row) {
            background.chosen = -1
            var rowHeight = (menu.childrenRect.height - menu.height) / 2
            mouseClick(menu, 10, menu.height + rowHeight * row.index + rowHeight / 2)
            compare(background.chosen, row.index)
        }

        function test_the_menu_hangs_under_the_tab_as_wide_as_its_widest_row() {
            verify(menu.rowWidth > opener.width)
            compare(menu.x, opener.x)
            compare(menu.height, opener.height + 5)
        }
    }

    TestCase {
        name: "Pager"
        when: windowShown

        function test_one_dot_per_page_and_clicks() {
            pageClicks.clear()
            lefts.clear()
            rights.clear()
            // arrow, gap, three dots, gap, arrow: dots start after 11 + 3 + 4 + 3
            var row = pager.children[0]
            mouseClick(row, 2, row.height / 2)
            compare(lefts.count, 1)
            mouseClick(row, row.width - 2, row.height / 2)
            compare(rights.count, 1)
            var firstDot = 11 + 3 + 4 + 3
            mouseClick(row, firstDot + 11 + 4, row.height / 2)
            compare(pageClicks.count, 1)
            compare(pageClicks.signalArguments[0][0], 1)
        }
    }
}
