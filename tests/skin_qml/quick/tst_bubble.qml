import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 1000
    height: 400
    ZorvConstants { id: zc }

    Bubble { id: bubble; targetX: 300; targetY: 300 }
    SignalSpy { id: closed; target: bubble; signalName: "closeButton" }

    TestCase {
        name: "Bubble"
        when: windowShown

        function init() {
            bubble.targetX = 300
            bubble.targetY = 300
            bubble.rightWall = -9999999
        }

        function test_wrap_width_data() {
            return [
                { tag: "narrow keeps its width", oneLine: 120, wrap: 120 },
                { tag: "199 keeps its width", oneLine: 199, wrap: 199 },
                { tag: "200 wraps at 150", oneLine: 200, wrap: 150 },
                { tag: "300 wraps at 150", oneLine: 300, wrap: 150 },
                { tag: "400 wraps at 250", oneLine: 400, wrap: 250 },
                { tag: "899 wraps at 250", oneLine: 899, wrap: 250 },
                { tag: "900 wraps at 400", oneLine: 900, wrap: 400 },
                { tag: "2000 wraps at 400", oneLine: 2000, wrap: 400 },
            ]
        }
        function test_wrap_width(row) {
            compare(bubble.wrapWidthFor(row.oneLine), row.wrap)
        }

        function test_a_long_text_wraps_and_stays_low() {
            bubble.text = "The broker refused the connection because the desktop pool is being maintained. " +
                          "Please try again later or ask your administrator which pool to use instead. " +
                          "This text is long enough to need a scroll bar inside the bubble."
            compare(bubble.wrapWidth, 400)
            verify(bubble.height <= 90 + 40)
        }

        function test_stands_above_its_target() {
            bubble.text = "Refused"
            compare(bubble.y + bubble.height, 300)
            compare(bubble.x, 300 - bubble.pointSpacing)
        }

        function test_right_wall_moves_it_left() {
            bubble.text = "A message of a fair length for a bubble"
            bubble.targetX = 950
            var free = bubble.x
            compare(free, 950 - bubble.pointSpacing)
            bubble.rightWall = 960
            // It may not cross the larger of the wall and one point-spacing
            // right of its target.
            compare(bubble.x + bubble.width, Math.max(960, 950 + bubble.pointSpacing))
            verify(bubble.x < free)
        }

        function test_broker_text_is_not_markup() {
            bubble.text = "<b>bold</b>"
            var body = findBody(bubble)
            verify(body !== null)
            compare(body.textFormat, Text.PlainText)
        }

        function findBody(item) {
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i]
                if (c.text === bubble.text && c.wrapMode === Text.Wrap) return c
                var found = findBody(c)
                if (found) return found
            }
            return null
        }
    }
}
