import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml"

// The window's background picture is drawn for the largest windows: it is
// decoded at the size it is shown (and again when that changes), not at its
// own 2560 x 1600, and asked for only once the page has a size.
Item {
    id: window
    width: 1024
    height: 640

    Background { id: background }

    Item {
        id: unsized
        width: 0
        height: 0
    }
    Component {
        id: backgroundComponent
        Background {}
    }

    TestCase {
        name: "Background"
        when: windowShown

        function pictureOf(page) {
            for (var i = 0; i < page.children.length; ++i)
                if (page.children[i].objectName === "backgroundPicture") return page.children[i]
            return null
        }

        function test_decoded_at_the_size_it_is_shown() {
            var image = pictureOf(background)
            verify(image !== null)
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitWidth, 1024)
            compare(image.implicitHeight, 640)

            // Width and height change one after the other, as a window's
            // do: the picture is asked for at the new size alone.
            var asked = []
            function record() {
                var size = image.sourceSize.width + "x" + image.sourceSize.height
                if (asked[asked.length - 1] !== size) asked.push(size)
            }
            image.sourceSizeChanged.connect(record)
            window.width = 1280
            window.height = 800
            tryCompare(image, "implicitWidth", 1280)
            tryCompare(image, "status", Image.Ready)
            image.sourceSizeChanged.disconnect(record)
            compare(image.implicitHeight, 800)
            compare(asked, ["1280x800"])
        }

        function test_nothing_is_asked_for_before_the_page_has_a_size() {
            var page = createTemporaryObject(backgroundComponent, unsized)
            var image = pictureOf(page)
            wait(0)
            compare(String(image.source), "")
            unsized.width = 800
            compare(String(image.source), "")
            unsized.height = 500
            tryVerify(function() { return String(image.source) !== "" })
            compare(image.sourceSize.width, 800)
            compare(image.sourceSize.height, 500)
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitWidth, 800)
        }
    }
}
