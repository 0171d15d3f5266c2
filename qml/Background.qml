import QtQuick 2.15

// The window's background picture with the maker's marks at the top left.
FocusScope {
    anchors.fill: parent
    focus: true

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
