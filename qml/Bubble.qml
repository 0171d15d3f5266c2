import QtQuick 2.15

// An orange speech bubble standing above a target point. The body text is
// always plain: it often carries a broker's words.
Item {
    id: bubble
    property alias text: bodyText.text
    property alias title_text: titleText.text
    property real targetX: -9999999
    property real targetY: -9999999
    property real rightWall: -9999999
    property int radius: 3
    signal closeButton

    readonly property real pointSize: 15
    readonly property real pointSpacing: pointSize * Math.SQRT2 / 2 + radius + 1
    readonly property real wrapWidth: wrapWidthFor(measure.implicitWidth)

    // The width at which the body text wraps, chosen from its one-line width.
    function wrapWidthFor(w) {
        if (w < 200) return Math.ceil(w)
        if (w < 400) return 150
        if (w < 900) return 250
        return 400
    }

    width: body.width
    height: body.height + pointSize * Math.SQRT2 / 2
    x: {
        var left = targetX - pointSpacing
        if (rightWall !== -9999999) {
            var wall = Math.max(rightWall, targetX + pointSpacing)
            if (left + width > wall) left = wall - width
        }
        return left
    }
    y: targetY - height
    z: 500

    Rectangle {
        id: point
        width: bubble.pointSize
        height: bubble.pointSize
        rotation: 45
        color: "#FFF26421"
        x: bubble.targetX - bubble.x - width / 2
        y: body.height - height / 2
    }
    Rectangle {
        id: body
        radius: bubble.radius
        width: content.width + 10
        height: content.height + 10
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#FFFF910A" }
            GradientStop { position: 1.0; color: "#FFF26421" }
        }

        Item {
            id: content
            x: 5
            y: 5
            width: Math.max(titleText.implicitWidth, textArea.width) + closeImage.width + 5
            height: (titleText.text.length > 0 ? titleText.height + 3 : 0) + textArea.height

            Text {
                id: titleText
                text: "Error"
                visible: text.length > 0
                font.family: zc.labelFontFamily
                font.pixelSize: zc.labelFontSize
                font.weight: Font.DemiBold
                color: zc.bubbleTextColor
                textFormat: Text.PlainText
            }
            Image {
                id: closeImage
                source: "Bubble/close_button.png"
                anchors.right: parent.right
                anchors.top: parent.top
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -3
                    onClicked: {
                        bubble.forceActiveFocus()
                        if (typeof errorInteraction !== "undefined" && errorInteraction)
                            errorInteraction.errorVisible = false
                        bubble.closeButton()
                    }
                }
            }
            Flickable {
                id: textArea
                y: titleText.text.length > 0 ? titleText.height + 3 : 0
                width: bubble.wrapWidth
                height: Math.min(bodyText.height, 90)
                contentWidth: width
                contentHeight: bodyText.height
                clip: true
                interactive: contentHeight > height

                Text {
                    id: bodyText
                    width: textArea.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.family: zc.labelFontFamily
                    font.pixelSize: zc.labelFontSize
                    font.weight: Font.Light
                    color: zc.bubbleTextColor
                }
            }
            ScrollBar {
                target: textArea
                color: "#77b3b3b3"
                sliderColor: "#77343434"
                width: 8
            }
        }
    }
    // Measures the body text on one line.
    Text {
        id: measure
        visible: false
        text: bodyText.text
        textFormat: Text.PlainText
        font: bodyText.font
    }
}
