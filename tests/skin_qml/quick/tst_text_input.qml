import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

Item {
    id: background
    width: 400
    height: 200
    ZorvConstants { id: zc }

    NettoTextInput { id: field; width: 300 }

    TestCase {
        name: "NettoTextInput"
        when: windowShown

        function init() { field.text = "" }

        function test_length_data() {
            return [
                { tag: "empty", typed: 0, kept: 0 },
                { tag: "forty-nine", typed: 49, kept: 49 },
                { tag: "fifty", typed: 50, kept: 50 },
                { tag: "fifty-one is refused", typed: 51, kept: 50 },
                { tag: "eighty", typed: 80, kept: 50 },
            ]
        }
        function test_length(row) {
            field.forceActiveFocus()
            for (var i = 0; i < row.typed; ++i) keyClick(Qt.Key_A)
            compare(field.text.length, row.kept)
        }

        function test_hint_shows_only_while_empty() {
            field.hintText = "Username"
            var shown = false
            for (var i = 0; i < field.children.length; ++i)
                if (field.children[i].text === "Username") shown = field.children[i].visible
            verify(shown)
            field.text = "x"
            for (i = 0; i < field.children.length; ++i)
                if (field.children[i].text === "Username") shown = field.children[i].visible
            verify(!shown)
        }

        function test_select_none_puts_the_cursor_at_the_end() {
            field.text = "abcdef"
            field.forceActiveFocus()
            field.selectAll()
            field.selectNone()
            keyClick(Qt.Key_X)
            compare(field.text, "abcdefx")
        }
    }
}
