import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 400
    height: 200
    ZorvConstants { id: zc }

    NettoButton { id: button; x: 20; y: 20; text: "CONNECT" }
    CheckBox { id: box; x: 20; y: 100; text: "Direct connect" }

    SignalSpy { id: clicks; target: button; signalName: "clicked" }

    TestCase {
        name: "NettoButton"
        when: windowShown

        function init() {
            clicks.clear()
            button.enable()
        }

        function test_size_follows_the_label() {
            compare(button.height, 29)
            verify(button.width > 30)
            var wider = button.width
            button.text = "NEW CONNECTION"
            verify(button.width > wider)
            button.text = "CONNECT"
        }

        function test_clicks_and_keys_press_it_data() {
            return [
                { tag: "mouse", key: 0 },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }
        function test_clicks_and_keys_press_it(row) {
            if (row.key === 0) {
                mouseClick(button)
            } else {
                button.forceActiveFocus()
                keyClick(row.key)
            }
            compare(clicks.count, 1)
        }

        function test_disabled_ignores_clicks_at_half_opacity() {
            button.disable()
            mouseClick(button)
            compare(clicks.count, 0)
            compare(button.opacity, 0.5)
            button.enable()
            compare(button.opacity, 1.0)
        }
    }

    TestCase {
        name: "CheckBox"
        when: windowShown

        function test_a_click_on_box_or_label_toggles() {
            box.isChecked = false
            mouseClick(box, 5, box.height / 2)
            verify(box.isChecked)
            mouseClick(box, box.width - 5, box.height / 2)
            verify(!box.isChecked)
        }
    }
}
