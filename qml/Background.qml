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
    // user-interface thread, at the size it is shown, once the page has one
    // (the source follows the size, so that it is asked for once, at that size).
    Image {
        anchors.fill: parent
        sourceSize: Qt.size(width, height)
        source: sourceSize.width > 0 && sourceSize.height > 0 ? "Background/background.png" : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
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
