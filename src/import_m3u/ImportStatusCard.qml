import QtQuick
import Telvora

// The import panel's card of the shown job: tinted by the job's status (the
// tone's fill at 10 %, its border at 38 %), an icon and a title, then the
// label-value rows, labels 132 px wide in the secondary colour.
Rectangle {
    id: card
    required property int tone // ImportOverlayRules.StatusTone
    required property string iconName
    required property string title
    required property var rows // [{label, value}]

    readonly property color toneColor: tone === ImportOverlayRules.Finished ? AppTheme.statusSuccess
                                     : tone === ImportOverlayRules.Failed ? AppTheme.accent
                                     : AppTheme.importRunning
    readonly property real _padding: 18

    implicitHeight: content.implicitHeight + 2 * _padding
    radius: 16
    color: Qt.alpha(toneColor, 0.10)
    border.width: 1
    border.color: Qt.alpha(toneColor, 0.38)

    Column {
        id: content
        x: card._padding
        y: card._padding
        width: card.width - 2 * card._padding
        spacing: 12

        Row {
            width: parent.width
            spacing: 10
            AppIcon {
                objectName: "statusIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: card.iconName
                size: 22
                color: card.toneColor
            }
            AppText {
                objectName: "statusTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22 - parent.spacing
                text: card.title
                font.pixelSize: 16
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Repeater {
                model: card.rows
                delegate: Row {
                    id: row
                    objectName: "statusRow"
                    required property var modelData
                    width: content.width
                    AppText {
                        objectName: "statusRowLabel"
                        width: 132
                        text: row.modelData.label
                        color: AppTheme.textSecondary
                    }
                    AppText {
                        objectName: "statusRowValue"
                        width: row.width - 132
                        text: row.modelData.value
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
