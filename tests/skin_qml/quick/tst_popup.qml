import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 800
    height: 600
    ZorvConstants { id: zc }

    Popup {
        id: popup
        visible: false
        title: "Confirm delete"
        body: "Do you really want to delete this saved connection?"
        nextButtonTitle: "Yes"
        prevButtonTitle: "No"
    }
    SignalSpy { id: next; target: popup; signalName: "next" }
    SignalSpy { id: prev; target: popup; signalName: "prev" }

    TestCase {
        name: "Popup"
        when: windowShown

        function test_escape_data() {
            return [
                { tag: "with the prev button", showPrev: true, next: 0, prev: 1 },
                { tag: "without it", showPrev: false, next: 1, prev: 0 },
            ]
        }
        function test_escape(row) {
            next.clear()
            prev.clear()
            popup.showPrevButton = row.showPrev
            popup.visible = true
            tryCompare(popup, "activeFocus", true)
            keyClick(Qt.Key_Escape)
            compare(next.count, row.next)
            compare(prev.count, row.prev)
            popup.visible = false
        }

        function test_the_popup_swallows_clicks_on_the_page() {
            popup.showPrevButton = true
            popup.visible = true
            next.clear()
            prev.clear()
            mouseClick(background, 5, 5)
            compare(next.count + prev.count, 0)
            popup.visible = false
        }
    }
}
