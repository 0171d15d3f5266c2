import QtQuick 2.15

// What the window shows while the flow works, or has something to say,
// before any page of its own is up (an address given on the command line):
// the status with the turning indicator, or the error. CANCEL (or Escape)
// ends the wait, as the widget skin's Cancel does.
Background {
    id: background
    readonly property bool busy: statusInteraction ? statusInteraction.statusVisible : false
    readonly property bool failed: errorInteraction ? errorInteraction.errorVisible : false
    readonly property bool waiting: busy && !failed

    backAction: cancelButton
    onWaitingChanged: if (waiting) cancelButton.forceActiveFocus()
    Component.onCompleted: if (waiting) cancelButton.forceActiveFocus()

    ZorvConstants { id: zc }

    VorlaneGradient {
        id: band
        x: 0
        y: parent.height / 3
        width: parent.width
        height: (cancelButton.visible ? cancelButton.y + cancelButton.height : panel.y + panel.height)
                + zc.largeSpacing

        NettoText {
            id: title
            objectName: "title"
            anchors.left: band.client.left
            anchors.leftMargin: zc.largeSpacing
            y: zc.largeSpacing
            text: "Vorlane Kovra<sup>\u00ae</sup> Client"
            textFormat: Text.RichText
            font.pixelSize: zc.h3Size
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: panel
            anchors.top: title.bottom
            anchors.topMargin: 16
            anchors.left: title.left
            width: 588
            height: Math.max(indicator.height, message.height) + 2 * zc.midSpacing
            color: "#7fffffff"
            radius: 3
            visible: message.text !== ""

            ActivityIndicator {
                id: indicator
                objectName: "indicator"
                x: zc.midSpacing
                anchors.verticalCenter: parent.verticalCenter
                visible: background.busy && !background.failed
            }
            NettoText {
                id: message
                objectName: "message"
                x: indicator.visible ? indicator.x + indicator.width + zc.nearSpacing : zc.midSpacing
                width: parent.width - x - zc.midSpacing
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                color: background.failed ? "#c00000" : zc.labelColor
                text: background.failed ? errorInteraction.message
                                        : (background.busy ? statusInteraction.statusText : "")
            }
        }
        NettoButton {
            id: cancelButton
            objectName: "cancelButton"
            x: panel.x
            anchors.top: panel.bottom
            anchors.topMargin: zc.nearSpacing
            text: "CANCEL"
            visible: background.waiting && panel.visible
            onClicked: statusInteraction.cancel()
        }
    }
}
