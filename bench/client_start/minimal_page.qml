import QtQuick 2.15

Rectangle {
    color: "#1d5c8c"
    Text {
        anchors.centerIn: parent
        text: "Baseline"
        color: "white"
    }
}
