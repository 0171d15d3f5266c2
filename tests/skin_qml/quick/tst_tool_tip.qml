import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 400
    height: 200
    ZorvConstants { id: zc }

    ToolTip { id: tip; text: "Office\nURL: office.example.com" }

    TestCase {
        name: "ToolTip"
        when: windowShown

        function test_delays_data() {
            return [
                { tag: "delay", property: "toolTipDelayMs", value: 1000 },
                { tag: "fade", property: "toolTipAnimDurationMs", value: 200 },
            ]
        }
        function test_delays(row) {
            compare(zc[row.property], row.value)
        }

        function test_shows_only_after_a_second() {
            tip.state = ""
            tryCompare(tip, "opacity", 0)
            var start = Date.now()
            tip.state = "visible"
            wait(0)
            compare(tip.opacity, 0)
            tryCompare(tip, "opacity", 1, 5000)
            verify(Date.now() - start >= 1000, "shown before the delay")
            tip.state = ""
            tryCompare(tip, "visible", false, 2000)
        }
    }
}
