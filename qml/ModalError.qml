import QtQuick 2.15

// The catastrophic-error popup, shown over the current page by its own view.
// Close and Escape emit next().
Item {
    id: background
    signal next

    ZorvConstants { id: zc }

    Popup {
        id: popup
        title: "ERROR"
        titleColor: "red"
        body: typeof badError !== "undefined" && badError ? badError.message : ""
        nextButtonTitle: "Close"
        onNext: background.next()
    }
}
