import QtQuick
import Telvora

// The status card of the screens before the home: a tone badge and a title,
// the message (at most 3 lines) and, when given, the actions one under
// another at the bottom, on a frosted panel. It calls nothing itself.
DemoGlassPanel {
    id: card
    property string title
    property string message
    property int tone: PreHomeStatusTone.Loading
    property list<Item> actions

    readonly property color toneColor: tone === PreHomeStatusTone.Success ? AppTheme.statusSuccess
                                     : tone === PreHomeStatusTone.Error ? AppTheme.statusError : AppTheme.statusLoading

    radius: 22
    horizontalPadding: 28
    verticalPadding: 24

    Item {
        id: box
        objectName: "box"
        implicitWidth: 420
        implicitHeight: card.actions.length === 0 ? 118 : 206
        width: implicitWidth
        height: implicitHeight

        Row {
            id: header
            width: parent.width
            spacing: 16

            Rectangle {
                id: badge
                objectName: "badge"
                width: 44
                height: 44
                radius: 22
                color: Qt.alpha(card.toneColor, 0.16)

                AppSpinner {
                    id: spinner
                    objectName: "badgeSpinner"
                    // On a still page the spinner lies above the page's
                    // layer, over the badge's centre, so that its steps do
                    // not draw the page again; those steps redraw the whole
                    // window, so they come at the still page's pace.
                    readonly property Item _foreground: card._shell && card._shell.still ? card._shell.foreground : null
                    readonly property point _centre: {
                        const deps = [card.x, card.y, card.width, card.height, card.Window.width,
                                      card.Window.height, badge.x, badge.y];
                        return _foreground ? badge.mapToItem(_foreground, badge.width / 2, badge.height / 2)
                                           : Qt.point(badge.width / 2, badge.height / 2);
                    }
                    parent: _foreground ? _foreground : badge
                    x: _centre.x - width / 2
                    y: _centre.y - height / 2
                    Binding on stepInterval { when: spinner._foreground !== null; value: card._shell.stillStepInterval }
                    visible: card.visible && card.tone === PreHomeStatusTone.Loading
                    size: 22
                    strokeWidth: 3
                    color: card.toneColor
                }
                AppIcon {
                    objectName: "badgeIcon"
                    anchors.centerIn: parent
                    visible: card.tone !== PreHomeStatusTone.Loading
                    name: card.tone === PreHomeStatusTone.Success ? "check_circle" : "warning"
                    size: 26
                    color: card.toneColor
                }
            }
            AppText {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 44 - header.spacing
                text: card.title
                font.pixelSize: 20
                font.weight: Font.Black
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        AppText {
            id: messageText
            objectName: "message"
            y: header.height + 14
            width: parent.width
            text: card.message
            color: AppTheme.textSecondary
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.fontSize * 1.38
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignTop
        }

        Column {
            id: actionsColumn
            objectName: "actions"
            anchors.bottom: parent.bottom
            width: parent.width
            visible: card.actions.length > 0
            children: card.actions
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => actionsColumn.width);
            }
        }
    }
}
