import QtQuick 2.15

// Sizes, colours and the embedded font shared by every page and component.
// Pages create it with the id "zc"; sizes are pixels.
Item {
    visible: false

    FontLoader { id: regularFont; source: "qrc:/fonts/NettoOffc.ttf" }
    FontLoader { source: "qrc:/fonts/NettoOffc-Bold.ttf" }
    FontLoader { source: "qrc:/fonts/NettoOffc-BoldItalic.ttf" }
    FontLoader { source: "qrc:/fonts/NettoOffc-Italic.ttf" }

    readonly property string labelFontFamily: regularFont.name
    readonly property int labelFontSize: h4Size
    readonly property int h1Size: 24
    readonly property int h2Size: 18
    readonly property int h3Size: 16
    readonly property int h4Size: 14
    readonly property int h5Size: 12
    readonly property int h6Size: 9
    readonly property int h7Size: 7

    readonly property color lightBlue: "#ff2fBBED"
    readonly property color lightGrey: "#ff4d4d4d"
    readonly property color lightLightGrey: "#ffb6b6b6"
    readonly property color white: "#ffffffff"
    readonly property color blue: "#ff0000ff"
    readonly property color hintLabelColor: lightLightGrey
    readonly property color labelColor: lightGrey
    readonly property color buttonLabelColor: lightGrey
    readonly property color bubbleTextColor: white
    readonly property color linkColor: blue

    readonly property int textBoxHeight: 29
    readonly property int textBoxWidthMargin: 30
    readonly property int nearSpacing: 13
    readonly property int midSpacing: 20
    readonly property int largeSpacing: 40
    readonly property int toolTipSpacing: 10
    readonly property int toolTipDelayMs: 1000
    readonly property int toolTipAnimDurationMs: 200
    readonly property int cellWidth: 280
    readonly property int cellHeight: 50
    readonly property int cellColumns: 2
    readonly property int cellRows: 2
}
