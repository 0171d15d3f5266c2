import QtQuick 2.15
import com.vorlane.qmlplugins 1.0
import com.vorlane.domainlogin 1.0

// The Windows login: domain, user name and password, with the security of
// the connection to the broker shown in the tab below the panel.
Background {
    id: background
    backAction: backButton
    signal next
    signal previous

    property bool moreOpen: false
    readonly property bool busy: statusInteraction ? statusInteraction.statusVisible : false

    function fieldsChanged() {
        if (userField.text.length > 0) {
            errorInteraction.errorVisible = false
            loginButton.enable()
        } else {
            loginButton.disable()
        }
    }

    function submit() {
        if (userField.text.length === 0) {
            userField.forceActiveFocus()
            return
        }
        loginButton.disable()
        background.next()
    }

    Keys.onEnterPressed: submit()
    Component.onCompleted: {
        fieldsChanged()
        if (userField.text.length === 0)
            userField.forceActiveFocus()
        else if (passwordField.text.length === 0)
            passwordField.forceActiveFocus()
        else
            loginButton.forceActiveFocus()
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
            anchors.leftMargin: zc.largeSpacing
            y: zc.largeSpacing
            text: "Vorlane Kovra<sup>\u00ae</sup> Client"
            textFormat: Text.RichText
            font.pixelSize: zc.h3Size
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: securityTab
            objectName: "securityTab"
            x: panel.x + panel.width - width
            y: panel.y + panel.height - panel.radius
            width: securityIcon.width + 2 * zc.nearSpacing
            height: Math.max(securityIcon.height, 18) + 2 * zc.nearSpacing + panel.radius
            color: "#7fffffff"
            radius: 3

            Image {
                id: securityIcon
                objectName: "securityIcon"
                x: zc.nearSpacing
                y: zc.nearSpacing + panel.radius
                source: {
                    switch (domainLoginInteraction.securityLevel) {
                    case DomainLogin.SECURITY_ERROR: return "DomainLoginInteraction/security_icon_insecure.png"
                    case DomainLogin.SECURITY_ALERT: return "DomainLoginInteraction/security_icon_caution.png"
                    case DomainLogin.SECURITY_GOOD: return "DomainLoginInteraction/security_icon_secure.png"
                    default: return ""
                    }
                }
            }
        }

        Rectangle {
            id: panel
            anchors.top: title.bottom
            anchors.topMargin: 16
            anchors.left: title.left
            width: 588
            height: 116
            color: "#7fffffff"
            radius: 3

            NettoText {
                id: urlText
                objectName: "urlText"
                x: zc.midSpacing
                y: zc.midSpacing
                width: panel.width - 2 * zc.midSpacing
                elide: Text.ElideRight
                text: domainLoginInteraction.url
            }
            ActivityIndicator {
                id: indicator
                objectName: "indicator"
                x: panel.width - zc.midSpacing - width
                anchors.verticalCenter: loginButton.verticalCenter
                visible: background.busy
            }
            NettoButton {
                id: loginButton
                objectName: "loginButton"
                x: indicator.x - zc.nearSpacing - width
                y: Math.max(urlText.y + urlText.height, zc.midSpacing + zc.labelFontSize + 5) + zc.nearSpacing
                text: "LOGIN"
                enabled: false
                onClicked: background.submit()
                KeyNavigation.tab: backButton
                KeyNavigation.backtab: passwordField
            }
            NettoTextInput {
                id: passwordField
                objectName: "passwordField"
                width: 121
                x: loginButton.x - zc.nearSpacing - width
                y: loginButton.y
                hintText: "Password"
                echoMode: TextInput.Password
                text: domainLoginInteraction.passWord
                readOnly: background.busy
                onTextChanged: {
                    domainLoginInteraction.passWord = text
                    background.fieldsChanged()
                }
                Keys.onReturnPressed: background.submit()
                KeyNavigation.tab: loginButton
                KeyNavigation.backtab: userField
            }
            NettoTextInput {
                id: userField
                objectName: "userField"
                width: 121
                x: passwordField.x - zc.nearSpacing - width
                y: loginButton.y
                hintText: "Username"
                text: domainLoginInteraction.userName
                readOnly: background.busy
                onTextChanged: {
                    domainLoginInteraction.userName = text
                    background.fieldsChanged()
                }
                Keys.onReturnPressed: background.submit()
                KeyNavigation.tab: passwordField
                KeyNavigation.backtab: backButton
            }
            StdComboBox {
                id: domainCombo
                objectName: "domain_combo_box"
                x: zc.midSpacing
                y: loginButton.y
                width: userField.x - zc.nearSpacing - x
                height: zc.textBoxHeight
                fontFamily: zc.labelFontFamily
                currentIndex: domainLoginInteraction.currentDomainIndex
                onCurrentIndexChanged: domainLoginInteraction.currentDomainIndex = currentIndex
                KeyNavigation.tab: userField
                KeyNavigation.backtab: backButton
            }

            Bubble {
                id: errorBubble
                objectName: "errorBubble"
                targetX: loginButton.x + pointSpacing
                targetY: loginButton.y
                text: errorInteraction.message
                visible: errorInteraction.errorVisible
            }
        }

        NettoButton {
            id: moreButton
            objectName: "moreButton"
            x: panel.x
            anchors.top: securityTab.bottom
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
            enabled: !background.busy
            onClicked: {
                errorInteraction.errorVisible = false
                background.previous()
            }
            KeyNavigation.tab: userField
            KeyNavigation.backtab: loginButton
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
