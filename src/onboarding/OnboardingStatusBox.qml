import QtQuick
import QtQuick.Layouts
import Telvora

// A tinted box with an icon, a title in the tone and lines under it.
Rectangle {
    id: box
    property color tone: AppTheme.accent
    property real fillAlpha: 0.10
    property real borderAlpha: 0.32
    property string iconName
    property string title
    property string text
    default property alias extra: column.data

    implicitHeight: row.implicitHeight + 32
    radius: 16
    color: Qt.alpha(box.tone, box.fillAlpha)
    border.width: 1
    border.color: Qt.alpha(box.tone, box.borderAlpha)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        AppIcon {
            Layout.alignment: Qt.AlignTop
            visible: box.iconName.length > 0
            name: box.iconName
            size: 22
            color: box.tone
        }
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: 4

            AppText {
                Layout.fillWidth: true
                text: box.title
                color: box.tone
                font.weight: Font.Black
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.fillWidth: true
                visible: box.text.length > 0
                text: box.text
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
                lineHeight: 1.2
            }
        }
    }
}
