import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Telvora

// "Who is watching": one card per profile of the given session. A tap
// selects that profile on the server; the session that comes back (with its
// selected profile) goes to whoever shows the screen through `selected`.
FocusScope {
    id: view
    objectName: "profileSelectionView"

    // The AuthSessionModel whose profiles are offered.
    required property var session

    signal selected(AuthController controller)

    readonly property var _profiles: session ? session.profiles : []

    function select(profile) {
        if (auth.isLoading)
            return;
        auth.startSelectProfile(profile);
    }

    AuthController {
        id: auth
        onRequestFinished: {
            if (auth.hasSession && auth.session.hasSelectedProfile)
                view.selected(auth);
        }
    }
    onSessionChanged: auth.session = view.session

    DemoShell {
        anchors.fill: parent

        DemoGlassPanel {
            objectName: "profilePanel"
            anchors.centerIn: parent
            width: Math.min(760, parent.width - 2 * AppTheme.pageMargin)
            height: implicitHeight
            radius: 24
            horizontalPadding: 42
            verticalPadding: 38

            ColumnLayout {
                width: parent.width
                spacing: 0

                AppText {
                    objectName: "profileTitle"
                    Layout.fillWidth: true
                    text: "Quem esta assistindo?"
                    font.pixelSize: 38
                    font.weight: Font.ExtraBold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                AppText {
                    objectName: "profileLogin"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: view.session ? view.session.account.login : ""
                    color: AppTheme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                }
                // Rows that wrap, each centred.
                Item {
                    id: cardsArea
                    Layout.fillWidth: true
                    Layout.topMargin: 34
                    visible: view._profiles.length > 0
                    implicitHeight: cardsFlow.height

                    readonly property int perRow: Math.max(1, Math.floor((width + 24) / (150 + 24)))

                    Column {
                        id: cardsFlow
                        width: parent.width
                        spacing: 24

                        Repeater {
                            model: Math.ceil(view._profiles.length / cardsArea.perRow)

                            Row {
                                required property int index
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 24

                                Repeater {
                                    model: view._profiles.slice(index * cardsArea.perRow,
                                                                (index + 1) * cardsArea.perRow)
                                    ProfileCard {
                                        required property var modelData
                                        profile: modelData
                                        enabled: !auth.isLoading
                                        onTapped: view.select(modelData)
                                    }
                                }
                            }
                        }
                    }
                }
                AppText {
                    objectName: "profileError"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    visible: auth.errorMessage.length > 0
                    text: auth.errorMessage
                    color: AppTheme.error
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // One profile: its avatar (or a person icon) in a rounded box and its name.
    // Tab reaches the cards in the session's order; Enter or Space chooses the
    // one the ring is on.
    component ProfileCard: Item {
        id: card
        property var profile
        signal tapped()

        objectName: "profileCard_" + (profile ? profile.id : "")
        width: 150
        implicitHeight: box.height + 12 + nameText.implicitHeight
        activeFocusOnTab: enabled

        function _choose(event) {
            event.accepted = true;
            if (card.enabled)
                card.tapped();
        }
        Keys.onReturnPressed: (event) => card._choose(event)
        Keys.onEnterPressed: (event) => card._choose(event)
        Keys.onSpacePressed: (event) => card._choose(event)

        Rectangle {
            id: ink
            anchors.fill: parent
            anchors.margins: -6
            radius: 22
            color: AppTheme.white
            opacity: !card.enabled ? 0 : tap.pressed ? 0.10 : tap.containsMouse ? 0.05 : 0
        }
        FocusRing {
            anchors.margins: -6
            target: card
            radius: 22
        }

        Rectangle {
            id: box
            anchors.horizontalCenter: parent.horizontalCenter
            width: 132
            height: 132
            radius: 26
            color: AppTheme.tile

            Rectangle {
                id: avatarMask
                anchors.fill: parent
                radius: 26
                visible: false
            }
            // A picture that does not load, or whose address is not a web
            // address, leaves the plain box.
            WebPicture {
                id: avatar
                objectName: "profileAvatar"
                anchors.fill: parent
                visible: card.profile && card.profile.hasAvatar && status === Image.Ready
                source: card.profile ? card.profile.displayAvatarUrl : ""
                fillMode: Image.PreserveAspectCrop
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: avatarMask }
            }
            AppIcon {
                objectName: "profilePersonIcon"
                anchors.centerIn: parent
                visible: !(card.profile && card.profile.hasAvatar)
                name: "person"
                size: 54
            }
        }
        AppText {
            id: nameText
            objectName: "profileName"
            anchors.top: box.bottom
            anchors.topMargin: 12
            width: parent.width
            text: card.profile ? card.profile.name : ""
            font.pixelSize: 19
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            hoverEnabled: true
            enabled: card.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: card.tapped()
        }
    }
}
