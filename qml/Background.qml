import QtQuick 2.15

// The window's background picture with the maker's marks at the top left.
// A page that has a BACK button names it backAction: Escape anywhere on the
// page then does what BACK does, while BACK is shown and enabled. While the
// page waits on the network (BACK is disabled then), Escape cancels the wait.
FocusScope {
    property Item backAction: null

    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: {
        if (backAction && backAction.visible && backAction.enabled)
            backAction.clicked()
        else if (typeof statusInteraction !== "undefined" && statusInteraction && statusInteraction.statusVisible)
            statusInteraction.cancel()
    }

    // The picture is drawn for the largest windows: it is decoded off the
    // user-interface thread, at the size it is shown, once the page has one.
    // Size and address are set together, the size first, once the width and
    // height of a change have both arrived: a request at a passing size is
    // never made. Neither is bound to the other: a picture decoded already
    // at that size comes back within the setting of the address, and its
    // size would then feed the binding that is being written.
    Image {
        id: picture
        objectName: "backgroundPicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true

        function follow() {
            if (width <= 0 || height <= 0) return
            sourceSize = Qt.size(width, height)
            source = "Background/background.png"
        }
        onWidthChanged: Qt.callLater(follow)
        onHeightChanged: Qt.callLater(follow)
        Component.onCompleted: follow()
    }
    Image {
        id: arcMark
        source: "VorlaneGradient/arc.png"
        y: 13
        anchors.horizontalCenter: logoMark.horizontalCenter
    }
    Image {
        id: logoMark
        source: "VorlaneGradient/vorlane.png"
        x: 20
        anchors.top: arcMark.bottom
    }
}
