import QtQuick 2.15

// A bare page: Enter goes on, Escape quits.
Background {
    id: screen
    signal next
    signal previous

    MouseArea {
        anchors.fill: parent
        onClicked: screen.forceActiveFocus()
    }
    Keys.onEnterPressed: screen.next()
    Keys.onEscapePressed: Qt.quit()
}
