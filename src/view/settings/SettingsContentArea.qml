import QtQuick
import QtQuick.Layouts
import Telvora

// The right-hand (or lower) part of the settings: the body the controller
// names (the first read's spinner, its failure with a retry, or the message
// line over the current tab's panel, scrolling when they are higher than the
// room) and, 14 px from the right and 12 px from the bottom, the version
// pill, which lets the pointer through.
Item {
    id: area
    required property SettingsViewController controller

    // The band at the bottom that the pill stands in.
    readonly property real _pillRoom: pill.anchors.bottomMargin + pill.height + 6

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (area.controller.body) {
            case SettingsViewController.Loading: return loadingView;
            case SettingsViewController.Error: return errorView;
            default: return contentView;
            }
        }
    }

    Component {
        id: loadingView
        Item {
            AppLoadingState {
                objectName: "settingsLoading"
                anchors.centerIn: parent
                message: "Carregando configuracoes..."
            }
        }
    }
    Component {
        id: errorView
        Item {
            AppErrorState {
                objectName: "settingsError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: "Nao foi possivel carregar configuracoes"
                message: area.controller.future.errorMessage
                iconName: "error_outline"
                onRetry: area.controller.reload()
            }
        }
    }
    // The message line and the tab's panel scroll as one, in a band that
    // ends above the version pill: no control ever passes under it.
    Component {
        id: contentView
        Item {
            Flickable {
                id: scroller
                objectName: "settingsContentScroller"
                width: parent.width
                height: Math.max(0, parent.height - area._pillRoom)
                contentHeight: column.implicitHeight
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                clip: true

                // The field that takes the keys (Tab, the editor's name
                // field as it opens) is scrolled into view.
                function reveal(item) {
                    let above = item;
                    while (above && above !== scroller.contentItem)
                        above = above.parent;
                    if (!above)
                        return;
                    const rect = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height);
                    const top = rect.y - 12;
                    const bottom = rect.y + rect.height + 4;
                    if (top < scroller.contentY)
                        scroller.contentY = Math.max(0, top);
                    else if (bottom > scroller.contentY + scroller.height)
                        scroller.contentY = Math.min(Math.max(0, scroller.contentHeight - scroller.height),
                                                     bottom - scroller.height);
                }
                Connections {
                    target: scroller.Window.window
                    function onActiveFocusItemChanged() {
                        const item = scroller.Window.activeFocusItem;
                        if (item)
                            Qt.callLater(scroller.reveal, item);
                    }
                }

                ColumnLayout {
                    id: column
                    width: scroller.width
                    spacing: 14

                    AppFeedbackMessage {
                        id: message
                        objectName: "settingsMessage"
                        Layout.maximumWidth: parent.width
                        visible: area.controller.hasMessage
                        kind: AppFeedbackKind.Info
                        message: area.controller.message
                    }
                    // At least the band's height, as high as its content when
                    // that is more.
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(item ? item.implicitHeight : 0,
                                                         scroller.height - (message.visible ? message.height + column.spacing : 0))
                        sourceComponent: {
                            switch (area.controller.currentTab) {
                            case SettingsViewController.Profiles: return profilePanel;
                            case SettingsViewController.Password: return passwordPanel;
                            default: return identityPanel;
                            }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: identityPanel
        IdentityPanel { controller: area.controller.identity }
    }
    Component {
        id: profilePanel
        ProfilePanel { controller: area.controller.profiles }
    }
    Component {
        id: passwordPanel
        PasswordPanel { controller: area.controller.identity }
    }

    Rectangle {
        id: pill
        objectName: "settingsVersionPill"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: versionText.implicitWidth + 20
        height: versionText.implicitHeight + 10
        radius: height / 2
        color: AppTheme.frost
        border.width: 1
        border.color: AppTheme.frost

        AppText {
            id: versionText
            anchors.centerIn: parent
            text: area.controller.versionText
            font.pixelSize: 12
            color: AppTheme.textSecondary
        }
    }
}
