import QtQuick 2.15

// The spinner; it turns once a second while it is shown.
Image {
    id: indicator
    source: "ActivityIndicator/indicator.png"

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: indicator.visible
    }
}
