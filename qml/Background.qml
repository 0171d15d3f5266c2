import QtQuick 2.15

// The window's background picture with the maker's marks at the top left.
// A page that has a BACK button names it backAction: Escape anywhere on the
// page then does what BACK does, while BACK is shown and enabled.
FocusScope {
    property Item backAction: null

    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: {
        if (backAction && backAction.visible && backAction.enabled) backAction.clicked()
    }

    Image {
        anchors.fill: parent
        source: "Background/background.png"
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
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
