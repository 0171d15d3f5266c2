import QtQuick 2.15

// The address page: the host to connect to and an optional name under which
// the connection is saved.
Background {
    id: background
    backAction: backButton
    signal next
    signal previous

    property bool loaded: false
    property bool moreOpen: false
    readonly property bool busy: statusInteraction ? statusInteraction.statusVisible : false

    function trimString(s) { return String(s).replace(/^\s+|\s+$/g, "") }

    // Whether the name would be stored as a saved connection's name.
    function connectionNameExists(name) {
        if (typeof connectionsList === "undefined" || !connectionsList) return false
        for (var i = 0; i < connectionsList.length; ++i)
            if (connectionsList[i].isNamed(name)) return true
        return false
    }

    function hideError() { errorInteraction.errorVisible = false }

    // Refuses a name that is already saved; otherwise goes on.
    function submit() {
        if (connectionNameExists(trimString(nameField.text))) {
            nameExistsBubble.visible = true
            return false
        }
        addressField.selectNone()
        background.next()
        return true
    }

    function submitFromAddress() {
        if (trimString(addressField.text) !== "") submit()
    }

    Keys.onEnterPressed: submitFromAddress()
    Component.onCompleted: {
        addressField.forceActiveFocus()
        addressField.selectAll()
        loaded = true
    }

    ZorvConstants { id: zc }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            background.forceActiveFocus()
            background.moreOpen = false
        }
    }

    VorlaneGradient {
        id: band
        x: 0
        y: parent.height / 3
        width: parent.width
        height: moreButton.y + moreButton.height + zc.largeSpacing

        NettoText {
            id: title
            objectName: "title"
            anchors.left: band.client.left
            anchors.leftMargin: 44
            y: 30
            text: "Welcome to Vorlane Kovra<sup>\u00ae</sup> Client"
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
            height: directBox.y + directBox.height + 2 * zc.midSpacing
            color: "#7fffffff"
            radius: 3

            readonly property real labelWidth: Math.max(addressLabel.implicitWidth, nameLabel.implicitWidth)

            NettoText {
                id: addressLabel
                x: zc.midSpacing
                width: panel.labelWidth
                anchors.verticalCenter: addressField.verticalCenter
                text: "Workstation Address:"
                font.weight: Font.DemiBold
            }
            NettoTextInput {
                id: addressField
                objectName: "addressField"
                x: addressLabel.x + panel.labelWidth + zc.nearSpacing
                y: zc.midSpacing
                width: buttons.x - zc.nearSpacing - x
                hintText: "e.g. desktop.example.com"
                text: brokerUrlInteraction.brokerUrl
                readOnly: background.busy
                onTextChanged: {
                    brokerUrlInteraction.brokerUrl = text
                    if (text.length > 0) {
                        connectButton.enable()
                        if (background.loaded) background.hideError()
                    } else {
                        connectButton.disable()
                    }
                }
                Keys.onReturnPressed: background.submitFromAddress()
                KeyNavigation.tab: nameField
                KeyNavigation.backtab: backButton.visible ? backButton : connectButton
            }
            NettoText {
                id: nameLabel
                x: zc.midSpacing
                width: panel.labelWidth
                anchors.verticalCenter: nameField.verticalCenter
                text: "<font color=#009900><b><sup>*</sup></b></font>Connection Name:"
                textFormat: Text.RichText
                font.weight: Font.DemiBold
            }
            NettoTextInput {
                id: nameField
                objectName: "nameField"
                x: addressField.x
                width: addressField.width
                anchors.top: addressField.bottom
                anchors.topMargin: zc.nearSpacing
                hintText: "e.g. My Work Windows 7 Machine"
                text: brokerUrlInteraction.connectionName
                readOnly: background.busy
                textColor: background.trimString(text) !== "" && background.connectionNameExists(background.trimString(text))
                           ? "red" : zc.labelColor
                onTextChanged: {
                    brokerUrlInteraction.connectionName = text
                    nameExistsBubble.visible = false
                }
                Keys.onReturnPressed: {
                    if (background.trimString(addressField.text) === "")
                        addressField.forceActiveFocus()
                    else
                        background.submit()
                }
                KeyNavigation.tab: connectButton.visible ? connectButton : stopButton
                KeyNavigation.backtab: addressField
            }
            NettoText {
                id: optionalNote
                objectName: "optionalNote"
                x: nameField.x
                anchors.top: nameField.bottom
                anchors.topMargin: zc.nearSpacing
                text: "<font color=#009900><b><sup>*</sup></b></font>optional: a name to identify your profile"
                textFormat: Text.RichText
                font.italic: true
            }
            CheckBox {
                id: directBox
                x: nameField.x + zc.midSpacing
                anchors.top: optionalNote.bottom
                anchors.topMargin: zc.nearSpacing
                text: "Direct connect to Kovra host card"
                visible: false
                isChecked: true
            }
            Binding {
                target: brokerUrlInteraction
                property: "isDirectConnection"
                value: directBox.isChecked
            }

            Item {
                id: buttons
                width: Math.max(connectButton.implicitWidth, stopButton.implicitWidth)
                height: zc.textBoxHeight
                x: indicator.x - zc.nearSpacing - width
                anchors.verticalCenter: nameField.verticalCenter

                NettoButton {
                    id: connectButton
                    objectName: "connectButton"
                    width: buttons.width
                    text: "CONNECT"
                    enabled: false
                    onClicked: {
                        background.hideError()
                        if (!background.connectionNameExists(background.trimString(nameField.text))) {
                            connectButton.visible = false
                            stopButton.visible = true
                        }
                        background.submit()
                    }
                    KeyNavigation.tab: backButton.visible ? backButton : addressField
                    KeyNavigation.backtab: nameField
                }
                NettoButton {
                    id: stopButton
                    objectName: "stopButton"
                    width: buttons.width
                    text: "STOP"
                    visible: false
                    // Ends the connection attempt under way.
                    onClicked: if (statusInteraction) statusInteraction.cancel()
                    KeyNavigation.tab: backButton
                    KeyNavigation.backtab: nameField
                }
            }
            ActivityIndicator {
                id: indicator
                objectName: "indicator"
                x: panel.width - zc.midSpacing - width
                anchors.verticalCenter: buttons.verticalCenter
                visible: background.busy
            }

            Bubble {
                id: errorBubble
                objectName: "errorBubble"
                targetX: addressField.x + 20
                targetY: addressField.y
                text: errorInteraction.message
                visible: errorInteraction.errorVisible
            }
            Bubble {
                id: nameExistsBubble
                objectName: "nameExistsBubble"
                targetX: nameField.x + 20
                targetY: nameField.y
                title_text: ""
                text: "Name already exists"
                visible: false
                onCloseButton: {
                    visible = false
                    nameField.forceActiveFocus()
                }
            }
        }

        NettoButton {
            id: moreButton
            objectName: "moreButton"
            x: panel.x
            anchors.top: panel.bottom
            anchors.topMargin: zc.nearSpacing
            enabled: !background.busy
            activeFocusOnTab: false
            onClicked: background.moreOpen = !background.moreOpen
            Image { anchors.centerIn: parent; source: "ConnectionManagerInteraction/menu_icon.png" }
        }
        NettoButton {
            id: backButton
            objectName: "backButton"
            anchors.left: moreButton.right
            anchors.leftMargin: zc.nearSpacing
            anchors.top: moreButton.top
            text: "BACK"
            visible: brokerUrlInteraction.isBackEnabled
            enabled: !background.busy
            onClicked: {
                background.hideError()
                background.previous()
            }
            KeyNavigation.tab: addressField
            KeyNavigation.backtab: connectButton.visible ? connectButton : stopButton
        }
        Dropdown {
            id: moreMenu
            target: moreButton
            visible: background.moreOpen
            tabIcon: "ConnectionManagerInteraction/menu_icon.png"
            menuItems: ListModel { ListElement { displayText: "About" } }
            function itemClicked(index) {
                background.moreOpen = false
                about.visible = true
            }
        }
    }

    About { id: about }
}
