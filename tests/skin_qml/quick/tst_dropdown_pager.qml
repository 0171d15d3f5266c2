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

        // A list that loses or gains a page makes the dots anew; a click on
        // an arrow right after it, before the next frame is drawn, reaches
        // the arrow and no dot.
        function test_a_click_right_after_the_pages_change_reaches_the_arrow_data() {
            return [
                { tag: "a page less, left arrow", from: 3, to: 2, left: true },
                { tag: "a page more, left arrow", from: 2, to: 3, left: true },
                { tag: "a page less, right arrow", from: 3, to: 2, left: false },
                { tag: "a page more, right arrow", from: 2, to: 3, left: false },
            ]
        }
        function test_a_click_right_after_the_pages_change_reaches_the_arrow(row) {
            list.model = row.from
            waitForRendering(pager)
            pageClicks.clear()
            lefts.clear()
            rights.clear()
            list.model = row.to
            var dots = pager.children[0]
            mouseClick(dots, row.left ? 2 : dots.width - 2, dots.height / 2)
            compare(pageClicks.count, 0)
            compare(lefts.count, row.left ? 1 : 0)
            compare(rights.count, row.left ? 0 : 1)
            list.model = 3
        }
    }
}
