import QtQuick 2.15

// The About overlay: product name, version and the maker's notices.
FocusScope {
    id: about
    objectName: "about"
    anchors.fill: parent
    visible: false
    z: 950
    // Hidden by Escape or Close; the page gives the keyboard back to where
    // it belongs, since a hidden item keeps none.
    signal closed

    function close() {
        visible = false
        closed()
    }

    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onEscapePressed: about.close()

    Rectangle {
        anchors.fill: parent
        color: "#66111111"
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }
    BorderImage {
        source: "Popup/shadow.png"
        border { left: 10; right: 10; top: 10; bottom: 10 }
        x: box.x - 5
        y: box.y
        width: box.width + 10
        height: box.height + 10
    }
    Rectangle {
        id: box
        color: "#ffffffff"
        radius: 4
        anchors.centerIn: parent
        width: Math.max(title.implicitWidth, version.implicitWidth, legalRow.width) + 40
        height: closeButton.y + closeButton.height + 20

        NettoText {
            id: title
            x: 20
            y: 20
            text: "Vorlane Kovra<sup>\u00ae</sup> Client"
            textFormat: Text.RichText
            font.pixelSize: zc.h3Size
            font.weight: Font.DemiBold
        }
        NettoText {
            id: version
            x: 20
            anchors.top: title.bottom
            anchors.topMargin: 13
            text: typeof tolvexVersion !== "undefined" && tolvexVersion ? tolvexVersion.fullVersion : ""
        }
        NettoText {
            id: legal1
            x: 20
            anchors.top: version.bottom
            anchors.topMargin: 13
            font.pixelSize: zc.h5Size
            text: "Copyright \u00a9 Vorlane Systems. All rights reserved."
        }
        Row {
            id: legalRow
            x: 20
            anchors.top: legal1.bottom
            spacing: 40
            NettoText {
                font.pixelSize: zc.h5Size
                text: "Vorlane and Kovra are trademarks of Vorlane Systems."
            }
            NettoText {
                id: link
                font.pixelSize: zc.h5Size
                text: "www.vorlane.example"
                color: linkMouse.containsMouse ? zc.linkColor : zc.lightBlue
                font.underline: linkMouse.containsMouse
                MouseArea {
                    id: linkMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally("https://www.vorlane.example/")
                }
            }
        }
        NettoButton {
            id: closeButton
            objectName: "aboutClose"
            x: 20
            anchors.top: legalRow.bottom
            anchors.topMargin: 13
            text: "Close"
            onClicked: about.close()
        }
    }
}
