import QtQuick 2.15

// The white band across the window that fades out in its lower half. Titles
// attach to "client", 150 right of the band's left edge.
Rectangle {
    property alias client: clientAnchor

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#90ffffff" }
        GradientStop { position: 0.5; color: "#90ffffff" }
        GradientStop { position: 1.0; color: "#00ffffff" }
    }

    Item {
        id: clientAnchor
        x: 150
        y: 0
        width: 1
        height: 1
    }
}
