import QtQuick
import QtQuick.Layouts
import Telvora

// The card of the update gate's own pages: a spinner while the check runs,
// the update icon on the blocking page, beside a title and a message.
Rectangle {
    id: card
    property string title
    property string message
    property bool busy: true

    implicitWidth: VersionUpdateMeasures.checkingCardWidth
    implicitHeight: row.implicitHeight + 2 * VersionUpdateMeasures.cardPadding
    height: implicitHeight
    radius: VersionUpdateMeasures.cardRadius
    color: Qt.alpha(AppTheme.panel, 0.92)
    border.width: 1
    border.color: AppTheme.frostStrong

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: VersionUpdateMeasures.cardPadding
        spacing: 18

        Item {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            Layout.alignment: Qt.AlignVCenter
            AppSpinner {
                objectName: "versionUpdateCheckingSpinner"
                anchors.centerIn: parent
                visible: card.busy
                size: 42
                strokeWidth: 3
            }
            AppIcon {
                objectName: "versionUpdateCheckingIcon"
                anchors.centerIn: parent
                visible: !card.busy
                name: "system_update"
                size: 34
                color: AppTheme.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            AppText {
                objectName: "versionUpdateCheckingTitle"
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 22
                font.weight: Font.Black
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "versionUpdateCheckingMessage"
                Layout.fillWidth: true
                text: card.message
                color: AppTheme.textSecondary
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
        }
    }
}
