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
    Component {
        id: shownAtOnce
        Popup { title: "ERROR"; body: "Connection to the broker lost."; nextButtonTitle: "Close" }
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

        // The keyboard starts on the next button and stays on the popup's
        // buttons; Return, Enter and Space press the focused one.
        function test_keys_data() {
            return [
                { tag: "Return presses next", keys: [Qt.Key_Return], next: 1, prev: 0 },
                { tag: "Enter presses next", keys: [Qt.Key_Enter], next: 1, prev: 0 },
                { tag: "Space presses next", keys: [Qt.Key_Space], next: 1, prev: 0 },
                { tag: "Tab then Return presses prev", keys: [Qt.Key_Tab, Qt.Key_Return], next: 0, prev: 1 },
                { tag: "Tab then Space presses prev", keys: [Qt.Key_Tab, Qt.Key_Space], next: 0, prev: 1 },
                { tag: "Shift-Tab then Return presses prev", keys: [Qt.Key_Backtab, Qt.Key_Return], next: 0, prev: 1 },
                { tag: "Tab twice comes back to next", keys: [Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Return], next: 1, prev: 0 },
                { tag: "Tab stays on next alone", keys: [Qt.Key_Tab, Qt.Key_Return], showPrev: false, next: 1, prev: 0 },
            ]
        }
        function test_keys(row) {
            popup.showPrevButton = row.showPrev !== false
            popup.visible = true
            tryCompare(popup, "activeFocus", true)
            next.clear()
            prev.clear()
            for (var i = 0; i < row.keys.length; ++i) {
                keyClick(row.keys[i])
                if (i < row.keys.length - 1) verify(popup.activeFocus, "the keyboard left the popup")
            }
            compare(next.count, row.next)
            compare(prev.count, row.prev)
            popup.visible = false
        }

        // A popup shown from the start (the catastrophic-error overlay)
        // takes the keyboard too, and Return closes it.
        function test_a_popup_shown_from_the_start_answers_Return() {
            var shown = shownAtOnce.createObject(background)
            tryCompare(shown, "activeFocus", true)
            var closed = 0
            shown.next.connect(function() { closed += 1 })
            keyClick(Qt.Key_Return)
            compare(closed, 1)
            shown.destroy()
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
