import QtQuick 2.15

// A check box image with its label 13 to the right; a click on either toggles it.
Item {
    id: box
    property bool isChecked: false
    property alias text: label.text

    width: label.x + label.implicitWidth
    height: Math.max(image.height, label.implicitHeight)

    Image {
        id: image
        anchors.verticalCenter: parent.verticalCenter
        source: box.isChecked ? "CheckBox/chkbox_checked.png" : "CheckBox/chkbox_unchecked.png"
    }
    NettoText {
        id: label
        anchors.left: image.right
        anchors.leftMargin: zc.nearSpacing
        anchors.verticalCenter: parent.verticalCenter
    }
    MouseArea {
        anchors.fill: parent
        onClicked: box.isChecked = !box.isChecked
    }
}
