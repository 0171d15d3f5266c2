import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

// The window's background picture is drawn for the largest windows: it is
// decoded at the size it is shown (and again when that changes), not at its
// own 2560 x 1600.
Item {
    id: window
    width: 1024
    height: 640

    Background { id: background }

    TestCase {
        name: "Background"
        when: windowShown

        function picture() {
            for (var i = 0; i < background.children.length; ++i) {
                var child = background.children[i]
                if (String(child.source).indexOf("Background/background.png") >= 0) return child
            }
            return null
        }

        function test_decoded_at_the_size_it_is_shown() {
            var image = picture()
            verify(image !== null)
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitWidth, 1024)
            compare(image.implicitHeight, 640)

            window.width = 1280
            window.height = 800
            tryCompare(image, "implicitWidth", 1280)
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitHeight, 800)
        }
    }
}
